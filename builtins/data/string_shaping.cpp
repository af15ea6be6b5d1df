// The built-ins that make new text out of text: length, case, substrings, filling and fixing to a width, trimming,
// insertion and overlay, replacement and cleaning. Lengths and positions count characters from 1 unless the name
// says bytes; sizes are worked out in 64 bits, so no length a script gives can make a short block take a long copy.
#include "base/number_text.h"
#include "builtins/data/text_result.h"

namespace tav {
namespace {

template <class Char>
TextView<Char> PadOrBlank(TextView<Char> pad) {
    return pad.empty() ? TAV_TEXT(" ") : pad;
}

template <class Char>
bool StrCharCount(Call& call) {
    return call.Return(CountChars<Char>(call.Text<Char>(1)));
}

template <class Char>
bool StrLower(Call& call) {
    return call.Return(TextView<Char>(Lowercase(call.Text<Char>(1))));
}

template <class Char>
bool StrUpper(Call& call) {
    return call.Return(TextView<Char>(Uppercase(call.Text<Char>(1))));
}

template <class Char>
bool StrSub(Call& call) {
    const TextView<Char> text = call.Text<Char>(1);
    const int64_t start = call.Int(2);
    int64_t length = call.Int(3);
    if (start <= 0 && length == 0) return call.Return(TextView<Char>());
    const int64_t chars = CountChars(text);
    const int64_t rest = chars - start + 1;
    if (length == -1 || length > rest) length = rest;
    if ((start <= 0 && length != 0) || (start > chars && length > 0) || length < 0) {
        return call.Return(TextView<Char>());
    }
    const size_t from = SkipChars(text, 0, start - 1);
    return call.Return(text.substr(from, SkipChars(text, from, length) - from));
}

template <class Char>
bool StrFill(Call& call) {
    const int64_t length = call.Int(2);
    if (length <= 0) return call.Return(TextView<Char>());
    const TextView<Char> text = PadOrBlank(call.Text<Char>(1));
    const uint64_t units = RepeatedUnits(text, length);
    if (units >= Text<Char>().max_size()) return call.Fail(Error::NoMemory);
    Text<Char> filled;
    filled.reserve(units);
    AppendRepeated(filled, text, length);
    return call.Return(TextView<Char>(filled));
}

// The first `length` characters, padded on the right.
template <class Char>
bool FixRight(Call& call, TextView<Char> text, TextView<Char> pad, uint64_t length) {
    const uint64_t chars = CountChars(text);
    HeapText<Char> result;
    if (chars >= length) {
        const TextView<Char> kept = FirstChars(text, length);
        if (!result.Open(call, kept.size())) return false;
        result.Put(kept);
        return true;
    }
    if (!result.Open(call, text.size() + RepeatedUnits(pad, length - chars))) return false;
    result.Put(text);
    result.Repeat(pad, length - chars);
    return true;
}

// The last `length` characters, padded on the left.
template <class Char>
bool FixLeft(Call& call, TextView<Char> text, TextView<Char> pad, uint64_t length) {
    const uint64_t chars = CountChars(text);
    HeapText<Char> result;
    if (chars >= length) {
        const TextView<Char> kept = text.substr(SkipChars(text, 0, chars - length));
        if (!result.Open(call, kept.size())) return false;
        result.Put(kept);
        return true;
    }
    if (!result.Open(call, RepeatedUnits(pad, length - chars) + text.size())) return false;
    result.Repeat(pad, length - chars);
    result.Put(text);
    return true;
}

// The length of the StrFix family, which counts bytes in the byte forms: a wide text must have whole units then.
template <class Char>
std::optional<uint64_t> FixLength(Call& call, bool inBytes) {
    const int32_t length = call.Int(3);
    if (length < 0 || (inBytes && kIsWide<Char> && length % 2)) {
        call.Fail(Error::StrFixBadLength);
        return std::nullopt;
    }
    return inBytes ? length / sizeof(Char) : length;
}

template <class Char>
bool StrFixChars(Call& call) {
    const auto length = FixLength<Char>(call, false);
    return length && FixRight(call, call.Text<Char>(1), PadOrBlank(call.Text<Char>(2)), *length);
}

template <class Char>
bool StrFixCharsL(Call& call) {
    const auto length = FixLength<Char>(call, false);
    return length && FixLeft(call, call.Text<Char>(1), PadOrBlank(call.Text<Char>(2)), *length);
}

// Bytes as they come: the text cut without splitting a character, then the pad while another piece of it fits.
bool FixBytes(Call& call, std::string_view text, std::string_view pad, uint64_t length) {
    const std::string_view kept = Truncate(text, length);
    const uint64_t wholePads = (length - kept.size()) / pad.size();
    // What is left is shorter than the pad, so only a few pieces of it can follow.
    std::vector<std::string_view> pieces;
    uint64_t units = kept.size() + wholePads * pad.size();
    for (std::string_view piece; units < length && !(piece = Truncate(pad, length - units)).empty();) {
        pieces.push_back(piece);
        units += piece.size();
    }
    HeapText<char> result;
    if (!result.Open(call, units)) return false;
    result.Put(kept);
    for (uint64_t n = 0; n < wholePads; ++n) result.Put(pad);
    for (const std::string_view piece : pieces) result.Put(piece);
    return true;
}

template <class Char>
bool StrFixBytes(Call& call) {
    const auto length = FixLength<Char>(call, true);
    if (!length) return false;
    const TextView<Char> text = call.Text<Char>(1);
    const TextView<Char> pad = PadOrBlank(call.Text<Char>(2));
    if constexpr (kIsWide<Char>) {
        return FixRight(call, text, pad, *length);
    } else {
        return FixBytes(call, text, pad, *length);
    }
}

// Counts units in both twins, so a narrow result may begin or end inside a double-byte character.
template <class Char>
bool StrFixBytesL(Call& call) {
    const auto length = FixLength<Char>(call, true);
    if (!length) return false;
    const TextView<Char> text = call.Text<Char>(1);
    const TextView<Char> pad = PadOrBlank(call.Text<Char>(2));
    HeapText<Char> result;
    if (text.size() >= *length) {
        if (!result.Open(call, *length)) return false;
        result.Put(text.substr(text.size() - *length));
        return true;
    }
    const uint64_t fill = *length - text.size();
    if (!result.Open(call, *length)) return false;
    for (uint64_t whole = fill / pad.size(); whole > 0; --whole) result.Put(pad);
    result.Put(pad.substr(0, fill % pad.size()));
    result.Put(text);
    return true;
}

template <class Char>
bool StrTrim(Call& call) {
    enum Flags { kLeading = 1, kTrailing = 2 };
    int32_t flags = call.Has(2) ? StringToLong(call.Str(2)) : kLeading | kTrailing;
    if (!(flags & (kLeading | kTrailing))) flags = kLeading | kTrailing;
    TextView<Char> text = call.Text<Char>(1);
    if (flags & kLeading) text = TrimLeft(text);
    if (flags & kTrailing) {
        // Stepping from the start, so that a trail byte is never taken for a blank.
        size_t end = 0;
        for (size_t i = 0; i < text.size(); i += CharUnits(text, i)) {
            if (!IsBlank(text[i])) end = i + CharUnits(text, i);
        }
        text = text.substr(0, end);
    }
    return call.Return(text);
}

// The arguments of StrInsert and StrOverlay, checked before anything is allocated.
struct Splice {
    std::wstring_view base;
    std::wstring_view inserted;
    std::wstring_view pad;
    uint64_t start;   // the units of the base kept in front, padded where it is shorter
    uint64_t length;  // the units of the inserted text, padded where it is shorter
};

std::optional<Splice> ReadSplice(Call& call) {
    Splice splice{call.Wide(1), call.Wide(2), PadOrBlank<wchar_t>(call.Wide(3)), 0, 0};
    const int64_t start = call.Int(4, 1) == -1 ? int64_t(splice.base.size()) + 1 : call.Int(4, 1);
    const int64_t length = call.Has(5) ? call.Int(5) : int64_t(splice.inserted.size());
    if (start <= 0) {
        call.Fail(Error::InvalidStart);
        return std::nullopt;
    }
    if (length < 0) {
        call.Fail(Error::InvalidLength);
        return std::nullopt;
    }
    splice.start = start - 1;
    splice.length = length;
    return splice;
}

// `count` units of the text, where it ends continued by the pad from its first unit on.
void PutPadded(HeapText<wchar_t>& result, std::wstring_view text, std::wstring_view pad, uint64_t count) {
    const size_t taken = std::min<uint64_t>(text.size(), count);
    result.Put(text.substr(0, taken));
    result.Repeat(pad, count - taken);
}

template <bool Overlay>
bool SpliceText(Call& call) {
    const auto splice = ReadSplice(call);
    if (!splice) return false;
    const std::wstring_view base = splice->base;
    const uint64_t kept = std::min<uint64_t>(base.size(), splice->start);
    const uint64_t covered = Overlay ? std::min<uint64_t>(base.size() - kept, splice->length) : 0;
    const std::wstring_view rest = base.substr(kept + covered);
    HeapText<wchar_t> result;
    if (!result.Open(call, splice->start + splice->length + rest.size())) return false;
    PutPadded(result, base, splice->pad, splice->start);
    PutPadded(result, splice->inserted, splice->pad, splice->length);
    result.Put(rest);
    return true;
}

bool StrInsertW(Call& call) { return SpliceText<false>(call); }

bool StrOverlayW(Call& call) { return SpliceText<true>(call); }

// Where the first occurrence at or behind `from` begins, at a character start; kNotFound when there is none.
template <class Char>
size_t FindExact(TextView<Char> text, TextView<Char> wanted, size_t from) {
    if (!StepsByCharacter<Char>()) return text.find(wanted, from);
    for (size_t i = from; i + wanted.size() <= text.size(); i += CharSize(text, i)) {
        if (text.substr(i, wanted.size()) == wanted) return i;
    }
    return kNotFound;
}

template <class Char>
bool StrReplace(Call& call) {
    const TextView<Char> text = call.Text<Char>(1);
    const TextView<Char> old = call.Text<Char>(2);
    const TextView<Char> replacement = call.Text<Char>(3);
    if (text.empty() || old.empty()) return call.Return(text);
    uint64_t count = 0;
    for (size_t at = FindExact(text, old, 0); at != kNotFound; at = FindExact(text, old, at + old.size())) ++count;
    HeapText<Char> result;
    if (!result.Open(call, text.size() - count * old.size() + count * replacement.size())) return false;
    size_t done = 0;
    for (size_t at = FindExact(text, old, 0); at != kNotFound; at = FindExact(text, old, done)) {
        result.Put(text.substr(done, at - done));
        result.Put(replacement);
        done = at + old.size();
    }
    result.Put(text.substr(done));
    return true;
}

// Which characters StrClean looks for. On a single-byte system a table of the 256 bytes answers at once.
template <class Char>
class CharacterSet {
public:
    CharacterSet(TextView<Char> set, bool ignoreCase) : set_(set), ignoreCase_(ignoreCase) {
        if (!kIsWide<Char> && !StepsByCharacter<Char>()) {
            byTable_ = true;
            for (const Char c : set) table_[Index(c)] = true;
        }
    }

    bool Holds(TextView<Char> character) const {
        if (byTable_) return table_[Index(character[0])];
        for (size_t i = 0; i < set_.size(); i += CharUnits(set_, i)) {
            if (SameChar(character, set_.substr(i), ignoreCase_)) return true;
        }
        return false;
    }

private:
    uint8_t Index(Char c) const { return static_cast<uint8_t>(ignoreCase_ ? FoldCase(c) : c); }

    TextView<Char> set_;
    bool ignoreCase_;
    bool byTable_ = false;
    std::array<bool, 256> table_{};
};

template <class Char>
bool StrClean(Call& call) {
    enum Mode { kReplaceListed = 1, kReplaceOthers = 2 };
    const int32_t matchCase = call.Int(4);
    const int32_t mode = call.Int(5);
    if (matchCase != 0 && matchCase != 1) return call.Fail(Error::StrCleanBadCaseFlag);
    if (mode != kReplaceListed && mode != kReplaceOthers) return call.Fail(Error::StrCleanBadMode);
    const TextView<Char> text = call.Text<Char>(1);
    const TextView<Char> replacement = call.Text<Char>(3);
    const CharacterSet<Char> set(call.Text<Char>(2), matchCase == 0);

    uint64_t replaced = 0;
    for (size_t i = 0; i < text.size(); i += CharUnits(text, i)) {
        replaced += set.Holds(text.substr(i)) == (mode == kReplaceListed);
    }
    const uint64_t units = replaced * replacement.size() + text.size();
    if (units >= Text<Char>().max_size()) return call.Fail(Error::NoMemory);
    Text<Char> cleaned;
    cleaned.reserve(units);
    for (size_t i = 0; i < text.size(); i += CharUnits(text, i)) {
        if (set.Holds(text.substr(i)) == (mode == kReplaceListed)) {
            cleaned.append(replacement);
        } else {
            cleaned.append(text.substr(i, CharUnits(text, i)));
        }
    }
    return call.Return(TextView<Char>(cleaned));
}

}  // namespace

extern const BuiltinTable kStringShapingBuiltins = {
    {Keyword::StrCharCount, TAV_TWINS(StrCharCount)},
    {Keyword::StrClean, TAV_TWINS(StrClean)},
    {Keyword::StrFill, TAV_TWINS(StrFill)},
    {Keyword::StrFix, TAV_TWINS(StrFixChars)},
    {Keyword::StrFixBytes, TAV_TWINS(StrFixBytes)},
    {Keyword::StrFixBytesL, TAV_TWINS(StrFixBytesL)},
    {Keyword::StrFixChars, TAV_TWINS(StrFixChars)},
    {Keyword::StrFixCharsL, TAV_TWINS(StrFixCharsL)},
    {Keyword::StrFixLeft, TAV_TWINS(StrFixCharsL)},
    {Keyword::StrInsert, NtOnly<StrInsertW>},
    {Keyword::StrLen, TAV_TWINS(StrCharCount)},
    {Keyword::StrLower, TAV_TWINS(StrLower)},
    {Keyword::StrOverlay, NtOnly<StrOverlayW>},
    {Keyword::StrReplace, TAV_TWINS(StrReplace)},
    {Keyword::StrSub, TAV_TWINS(StrSub)},
    {Keyword::StrTrim, TAV_TWINS(StrTrim)},
    {Keyword::StrUpper, TAV_TWINS(StrUpper)},
};

}  // namespace tav
