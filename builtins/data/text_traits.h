// Stepping through text by characters, so that the narrow and the wide twin of a text built-in are one template.
//
// A wide character is one UTF-16 code unit. A narrow character is one byte, or a lead byte with its trail byte on a
// double-byte code page; a lead byte at the very end stands alone. Indexes are in units (bytes or code units), counts
// in characters. On a single-byte system the narrow steps cost nothing beyond the wide ones.
#pragma once

#include "base/text.h"

namespace tav {

// Whether narrow text of this width needs stepping at all.
template <class Char>
bool StepsByCharacter() {
    return !kIsWide<Char> && g_system.dbcs;
}

// The units of the character at `index`.
template <class Char>
size_t CharUnits(TextView<Char> text, size_t index) {
    return StepsByCharacter<Char>() ? CharSize(text, index) : 1;
}

// The number of characters: StrCharCountA and StrCharCountW.
template <class Char>
size_t CountChars(TextView<Char> text) {
    if (!StepsByCharacter<Char>()) return text.size();
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += CharSize(text, i)) ++count;
    return count;
}

// The index `chars` characters on from `from`, at most the end.
template <class Char>
size_t SkipChars(TextView<Char> text, size_t from, uint64_t chars) {
    if (!StepsByCharacter<Char>()) return static_cast<size_t>(std::min<uint64_t>(from + chars, text.size()));
    for (; chars > 0 && from < text.size(); --chars) from += CharSize(text, from);
    return std::min(from, text.size());
}

// The first `chars` characters.
template <class Char>
TextView<Char> FirstChars(TextView<Char> text, uint64_t chars) {
    return text.substr(0, SkipChars(text, 0, chars));
}

// The upper-case form of one unit: the system's CharUpperA of the byte, or CharUpperW.
template <class Char>
Char FoldCase(Char c) {
    return ToUpper(c);
}

// Whether the two characters at the starts of the views are equal; the views are not empty. Ignoring case, two
// double-byte characters compare as the system compares them, and single units by their upper-case forms.
template <class Char>
bool SameChar(TextView<Char> a, TextView<Char> b, bool ignoreCase) {
    const size_t units = CharUnits(a, 0);
    if (units != CharUnits(b, 0)) return false;
    if (units == 1) return a[0] == b[0] || (ignoreCase && FoldCase(a[0]) == FoldCase(b[0]));
    if (a[0] == b[0] && a[1] == b[1]) return true;
    if (!ignoreCase) return false;
    const char first[] = {static_cast<char>(a[0]), static_cast<char>(a[1]), 0};
    const char second[] = {static_cast<char>(b[0]), static_cast<char>(b[1]), 0};
    return lstrcmpiA(first, second) == 0;
}

// Text repeated and cut to exactly `chars` characters. `pattern` is not empty.
template <class Char>
void AppendRepeated(Text<Char>& target, TextView<Char> pattern, uint64_t chars) {
    const size_t patternChars = CountChars(pattern);
    for (uint64_t whole = chars / patternChars; whole > 0; --whole) target.append(pattern);
    target.append(FirstChars(pattern, chars % patternChars));
}

// The units that AppendRepeated adds, computed without building it.
template <class Char>
uint64_t RepeatedUnits(TextView<Char> pattern, uint64_t chars) {
    const size_t patternChars = CountChars(pattern);
    return chars / patternChars * pattern.size() + FirstChars(pattern, chars % patternChars).size();
}

}  // namespace tav
