// What the array and map built-ins share: the checks on an array argument, and the rebinding of a variable whose
// COM array arrived converted.
#pragma once

#include "engine/builtin.h"

namespace tav {

// The array argument when it has cells; a map has none (ArrayAccess).
ArrayBlock* CellsOf(Call& call, int n);
// The same, and not empty (ArrayEmpty).
ArrayBlock* ElementsOf(Call& call, int n);
// The map argument; an array is none (ArrayAccess).
CHashMap* MapOf(Call& call, int n);

// An array argument converted from a COM array lives only in the argument. The variable it was read from, which
// still holds the COM array, is given the script array, so that it sees what the built-in changed.
void BindToOrigin(Context& ctx, ValueCell& argument);

// The delimiter of a CSV file built-in, "," when it is omitted; InvalidDelimiter for one that a reader cannot take.
std::optional<char> CsvDelimiter(Call& call, int n);

// A CSV file as a new table: a row for each line and a column for each field, the widest line giving the columns,
// and room for the further rows and columns asked for. Fields lose their outer blanks unless `keepBlanks`.
ArrayRef CsvFileToArray(Context& ctx, CStr name, char delimiter, bool keepBlanks, int32_t extraRows,
                        int32_t extraColumns);

// Joins the wide texts of values. A value that has none, such as an array, is passed over; only running out of
// string memory fails.
class WideJoiner {
public:
    WideJoiner(Context& ctx, std::wstring_view delimiter) : ctx_(ctx), delimiter_(delimiter) {}

    bool Add(const Value& value);
    const std::wstring& text() const { return text_; }

private:
    Context& ctx_;
    std::wstring_view delimiter_;
    std::wstring text_;
    bool first_ = true;
};

// A new list of the texts.
template <class Char>
ArrayRef ArrayOfTexts(Context& ctx, std::span<const TextView<Char>> texts);

}  // namespace tav
