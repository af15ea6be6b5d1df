// The parser of one object expression: `obj.Member(arguments).Member = value`, read from the script line with the
// interpreter's own tokenizer. The token that started it holds the variable and the dotted names written
// directly behind it; everything after it is read from the line. Look-ahead is undone by restoring the
// tokenizer's cursor, never by reading the text again, so that literals and dotted names come back exactly.
#pragma once

#include <string>
#include <vector>

#include "com/variant_bridge.h"

namespace tav {

inline constexpr size_t kMemberNameCapacity = 2051;
inline constexpr size_t kObjectTextLimit = 2050;

// A type written before an argument: "BSTR:", "VT_ARRAY|VT_UI1:", for a .NET object a dotted type name.
struct TypePrefix {
    VARTYPE type = 0;
    std::wstring dotNetName;
};

class CParseObject : Pinned {
public:
    enum class Mode { Made = 4, Positional = 2, Named = 3 };

    CParseObject(Context& ctx, std::string_view text);

    // The next dot-separated piece of the object text, into `name`; false when the text is used up or the
    // piece is too long (then with an error).
    bool NextSegment(size_t capacity, std::string& name);
    // The next member of the chain, from the object text or from the line behind the last argument list.
    bool NextMember(std::string& name);
    // The one member of a constants object, with an optional "()".
    bool ConstantMember(std::string& name);
    // Reads one argument into `holder` (which keeps the variable it came straight from); a named one adds its
    // name to `names`. False at the end of the list or with an error.
    bool ParseArgument(bool dotNet, std::vector<std::wstring>& names, TypePrefix& prefix, CResultVar& holder);
    bool ParseTypePrefix(bool dotNet, TypePrefix& prefix);
    // "= value" behind the last member, where the expression is a statement of its own.
    bool PropertyPutValue(CResultVar& holder);
    bool HasMoreText() const { return cursor_ < text_.size(); }
    // Replaces the object text, at its start.
    void SetText(std::string_view text);

    Mode mode = Mode::Made;
    uint32_t count = 0;  // arguments read for the current member

private:
    bool LineGoesOnWithDot() const;

    Context& ctx_;
    std::string text_;
    size_t cursor_ = 0;
};

}  // namespace tav
