// The KeywordTable, made from keywords.def. It is shared by all contexts; only a row's disabled flag ever changes.
#pragma once

#include <span>
#include <string_view>

#include "base/win32.h"
#include "tav/host_interface.h"

namespace tav {

// A token code: a row of the table, or a function of the host, the script or an extender.
enum class Keyword : int16_t {
#define SYMBOL(id, spelling, kind) id,
#define RESERVED(id, kind) id,
#define CONSTANT(name, value) At_##name,
#define FUNCTION(id, signature) id,
#define INTERNAL(id, signature) id,
#define UNUSED_CODE(code) Unused##code,
#include "engine/keywords.def"
#undef SYMBOL
#undef RESERVED
#undef CONSTANT
#undef FUNCTION
#undef INTERNAL
#undef UNUSED_CODE
    Count,
    None = 9999,
};

inline constexpr int NKEYTOKENS = static_cast<int>(Keyword::Count);
inline constexpr int UDFSTART = 4000;
inline constexpr int ADDONSTART = 10000;
inline constexpr int kMaxHostFunctions = 999;

constexpr int Number(Keyword code) { return static_cast<int>(code); }
constexpr bool IsHostFunction(Keyword code) { return Number(code) >= PARENTSTART && Number(code) < UDFSTART; }
constexpr bool IsUserFunction(Keyword code) { return Number(code) >= UDFSTART && code < Keyword::None; }

std::span<KeywordRow> KeywordTable();

// The rows whose names begin with the character.
std::span<KeywordRow> KeywordsStartingWith(char first);

// By its whole lower-case name; null when there is none.
KeywordRow* FindKeyword(std::string_view name);

// Switches rows on or off by their names, which are separated by runs of `delimiter` and must come in the table's
// order. False when a name was too long or not found after the one before it.
bool EnableKeywords(std::string_view names, char delimiter, bool enable);

inline std::string_view NameOf(const KeywordRow& row) {
    return {row.name, std::min<size_t>(row.nameLength, sizeof row.name)};
}

// `number` counts from 1.
constexpr ArgumentType TypeOfArgument(uint64_t argTypes, int number) {
    return static_cast<ArgumentType>((argTypes >> 4 * (number - 1)) & 0xF);
}

// The value of a constant's row; for any other row, the two counts as one word.
constexpr uint32_t ValueWord(const KeywordRow& row) {
    return row.required | row.optional << 8 | static_cast<uint32_t>(row.reserved) << 16;
}

}  // namespace tav
