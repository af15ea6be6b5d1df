// The built-ins that look into text without rebuilding it: the position of a substring or of one of a set of
// characters, the number of occurrences in a range, comparison in the system's order and character classes.
// "Not found" and "out of range" are answers here, not errors.
#include "builtins/data/string_search.h"

#include "base/number_text.h"
#include "builtins/data/text_traits.h"
#include "engine/builtin.h"

namespace tav {
namespace {

enum Direction { kForwards = 0 };

// Where each character starts, so that positions can be walked both ways. Only double-byte text needs a table.
template <class Char>
class CharStarts {
public:
    explicit CharStarts(TextView<Char> text) : size_(text.size()) {
        if (!StepsByCharacter<Char>()) return;
        for (size_t i = 0; i < text.size(); i += CharSize(text, i)) starts_.push_back(i);
        size_ = starts_.size();
    }

    int64_t count() const { return size_; }
    // Of the character at a position from 1 to count().
    size_t operator[](int64_t position) const { return starts_.empty() ? position - 1 : starts_[position - 1]; }

private:
    std::vector<size_t> starts_;
    size_t size_;
};

template <class Char>
bool SameUnits(TextView<Char> text, TextView<Char> wanted, bool ignoreCase) {
    if (!ignoreCase) return text == wanted;
    return std::ranges::equal(text, wanted, [](Char a, Char b) { return a == b || FoldCase(a) == FoldCase(b); });
}

template <class Char, bool IgnoreCase>
bool StrIndex(Call& call) {
    const TextView<Char> text = call.Text<Char>(1);
    const TextView<Char> wanted = call.Text<Char>(2);
    const bool forwards = call.Int(4) == kForwards;
    const CharStarts<Char> starts(text);
    const int64_t chars = starts.count();
    const int64_t start = call.Int(3) != 0 ? call.Int(3) : forwards ? 1 : chars;
    if (start <= 0 || start > chars) return call.Return(0);
    if (wanted.empty()) return call.Return(start);
    const int64_t length = CountChars(wanted);
    const auto matchesAt = [&](int64_t position) {
        return SameUnits(text.substr(starts[position], wanted.size()), wanted, IgnoreCase);
    };
    if (forwards) {
        for (int64_t position = start; position <= chars - length + 1; ++position) {
            if (matchesAt(position)) return call.Return(position);
        }
    } else {
        for (int64_t position = start - length + 1; position >= 1; --position) {
            if (matchesAt(position)) return call.Return(position);
        }
    }
    return call.Return(0);
}

template <class Char>
bool StrScan(Call& call) {
    const TextView<Char> text = call.Text<Char>(1);
    const TextView<Char> delimiters = call.Text<Char>(2);
    const bool forwards = call.Int(4) == kForwards;
    if (text.empty()) return call.Return(0);
    const CharStarts<Char> starts(text);
    const int64_t chars = starts.count();
    const int64_t start = call.Int(3) != 0 ? call.Int(3) : forwards ? 1 : chars;
    if (start <= 0 || start > chars) return call.Return(0);
    if (delimiters.empty()) return call.Return(start);
    const auto isDelimiter = [&](int64_t position) {
        const TextView<Char> character = text.substr(starts[position]);
        for (size_t i = 0; i < delimiters.size(); i += CharUnits(delimiters, i)) {
            if (SameChar(character, delimiters.substr(i), false)) return true;
        }
        return false;
    };
    if (forwards) {
        for (int64_t position = start; position <= chars; ++position) {
            if (isDelimiter(position)) return call.Return(position);
        }
    } else {
        for (int64_t position = start; position >= 1; --position) {
            if (isDelimiter(position)) return call.Return(position);
        }
    }
    return call.Return(0);
}

// Counts in units: a double-byte character is two positions here.
template <class Char>
bool StrCnt(Call& call) {
    enum Flags { kExact = 1 };
    const TextView<Char> text = call.Text<Char>(1);
    const TextView<Char> wanted = call.Text<Char>(2);
    if (text.empty() || wanted.empty()) return call.Return(0);
    const int64_t length = text.size();
    const auto position = [&](int32_t given) -> int64_t { return given == 0 ? 1 : given == -1 ? length : given; };
    const int64_t start = position(call.Int(3));
    const int64_t end = position(call.Int(4));
    if (start < 1 || start > length) return call.Fail(Error::StrCntBadStart);
    if (end < 1 || end > length) return call.Fail(Error::StrCntBadEnd);
    const bool ignoreCase = !(call.Int(5) & kExact);
    int32_t count = 0;
    for (int64_t at = std::min(start, end) - 1; at <= std::max(start, end) - 1;) {
        if (SameUnits(text.substr(at, wanted.size()), wanted, ignoreCase)) {
            ++count;
            at += wanted.size();
        } else {
            ++at;
        }
    }
    return call.Return(count);
}

template <class Char, bool IgnoreCase>
bool StrCmp(Call& call) {
    if constexpr (kIsWide<Char>) {
        return call.Return((IgnoreCase ? StrICmpW : StrCmpW)(call.ctx, call.Wide(1), call.Wide(2)));
    } else {
        return call.Return((IgnoreCase ? lstrcmpiA : lstrcmpA)(call.Str(1).c_str(), call.Str(2).c_str()));
    }
}

// The class bits of each unit, from the system.
template <class Char>
std::optional<std::vector<WORD>> CharacterTypes(Call& call, TextView<Char> text) {
    std::vector<WORD> types(text.size());
    bool classified;
    if constexpr (kIsWide<Char>) {
        classified = GetStringTypeW(CT_CTYPE1, text.data(), text.size(), types.data());
    } else {
        classified = GetStringTypeA(LOCALE_SYSTEM_DEFAULT, CT_CTYPE1, text.data(), text.size(), types.data());
    }
    if (!classified) {
        ReportApiError(call.ctx, GetLastError(), kIsWide<Char> ? "GetStringTypeW" : "GetStringTypeA", true);
        call.Fail(Error::FunctionFailed);
        return std::nullopt;
    }
    return types;
}

constexpr std::pair<WORD, std::string_view> kClassNames[] = {
    {C1_UPPER, "Upper "}, {C1_LOWER, "Lower "}, {C1_DIGIT, "Digit "},  {C1_SPACE, "Space "}, {C1_PUNCT, "Punct "},
    {C1_CNTRL, "Cntrl "}, {C1_BLANK, "Blank "}, {C1_XDIGIT, "HexDg "}, {C1_ALPHA, "Alpha "},
};
constexpr uint32_t kDefinedClass = 0x200;

template <class Char>
bool StrTypeInfo(Call& call) {
    enum Request { kNames = -1, kAllHave = 0, kAnyHas = 1 };
    const TextView<Char> text = call.Text<Char>(1);
    const int32_t request = call.Int(2);
    if (request == kNames) {
        if (!IsIntString(text)) return call.Fail(Error::InvalidValue);
        const uint32_t bits = StringToLong(text);
        std::string names;
        for (const auto& [bit, name] : kClassNames) {
            if (bits & bit) names += name;
        }
        if (kIsWide<Char> && !(bits & kDefinedClass)) names += "Undef ";
        if (!names.empty()) names.pop_back();
        return call.Return(TextView<Char>(ToWidth<Char>(names)));
    }
    if (request != kAllHave && request != kAnyHas) return call.Fail(Error::InvalidFlags);
    uint32_t combined = 0;
    if (!text.empty()) {
        const auto types = CharacterTypes(call, text);
        if (!types) return false;
        combined = request == kAllHave ? 0xFFFF : 0;
        for (const WORD type : *types) combined = request == kAllHave ? combined & type : combined | type;
    }
    return call.Return(TextView<Char>(ToWidth<Char>(LongToString(combined))));
}

template <class Char>
bool StrIndexExact(Call& call) {
    return StrIndex<Char, false>(call);
}

template <class Char>
bool StrIndexNc(Call& call) {
    return StrIndex<Char, true>(call);
}

template <class Char>
bool StrCmpExact(Call& call) {
    return StrCmp<Char, false>(call);
}

template <class Char>
bool StrICmp(Call& call) {
    return StrCmp<Char, true>(call);
}

}  // namespace

extern const BuiltinTable kStringSearchBuiltins = {
    {Keyword::StrCmp, TAV_TWINS(StrCmpExact)},
    {Keyword::StrCnt, TAV_TWINS(StrCnt)},
    {Keyword::StrICmp, TAV_TWINS(StrICmp)},
    {Keyword::StrIndex, TAV_TWINS(StrIndexExact)},
    {Keyword::StrIndexNc, TAV_TWINS(StrIndexNc)},
    {Keyword::StrScan, TAV_TWINS(StrScan)},
    {Keyword::StrTypeInfo, TAV_SYSTEM_TWINS(StrTypeInfo)},
};

}  // namespace tav
