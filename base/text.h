// Narrow (ANSI) and wide (UTF-16) text behind one set of names.
//
// Whatever steps through narrow text by characters keeps a double-byte character whole. The templates take anything
// text-like: a pointer, a string or a view. Searches give an index, or kNotFound.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/system_info.h"

namespace tav {

template <class Char>
using Text = std::basic_string<Char>;

template <class Char>
using TextView = std::basic_string_view<Char>;

// A view that is followed by a terminator, so Windows can read it. A null pointer counts as the empty text.
template <class Char>
class CText : public TextView<Char> {
public:
    constexpr CText() : TextView<Char>(TAV_TEXT("")) {}
    constexpr CText(const Char* text) : TextView<Char>(text ? text : TAV_TEXT("")) {}
    CText(const Text<Char>& text) : TextView<Char>(text) {}

    constexpr const Char* c_str() const { return this->data(); }
};

using CStr = CText<char>;
using CWStr = CText<wchar_t>;

inline constexpr size_t kNotFound = std::string_view::npos;

template <class T>
using CharOf = std::remove_cvref_t<decltype(std::declval<const T&>()[0])>;

template <class T>
TextView<CharOf<T>> View(const T& text) {
    return text;
}

// ---- Characters

constexpr bool IsBlank(int c) { return c == ' ' || c == '\t'; }
constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool IsQuote(int c) { return c == '"' || c == '\'' || c == '`'; }
constexpr bool IsSlash(int c) { return c == '\\' || c == '/'; }

inline bool IsLetter(char c) { return g_ansi.letter[static_cast<uint8_t>(c)]; }
inline bool IsLetterOrDigit(char c) { return g_ansi.letterOrDigit[static_cast<uint8_t>(c)]; }
inline bool IsLeadByte(char c) { return g_ansi.leadByte[static_cast<uint8_t>(c)]; }
constexpr bool IsLeadByte(wchar_t) { return false; }

inline char ToLower(char c) { return g_ansi.lower[static_cast<uint8_t>(c)]; }
inline char ToUpper(char c) { return g_ansi.upper[static_cast<uint8_t>(c)]; }
wchar_t ToLower(wchar_t c);
wchar_t ToUpper(wchar_t c);

// The units that the character at `index` takes: 2 for a whole double-byte character, else 1.
template <class T>
size_t CharSize(const T& text, size_t index) {
    return IsLeadByte(text[index]) && index + 1 < View(text).size() ? 2 : 1;
}

// The same in terminated text.
template <class Char>
size_t CharSize(const Char* at) {
    return IsLeadByte(at[0]) && at[1] ? 2 : 1;
}

// ---- Cutting

template <class Char>
const Char* SkipBlanks(const Char* at) {
    while (IsBlank(*at)) ++at;
    return at;
}

template <class T>
auto TrimLeft(const T& text) {
    auto view = View(text);
    while (!view.empty() && IsBlank(view.front())) view.remove_prefix(1);
    return view;
}

template <class T>
auto TrimRight(const T& text) {
    auto view = View(text);
    while (!view.empty() && IsBlank(view.back())) view.remove_suffix(1);
    return view;
}

template <class T>
auto Trim(const T& text) {
    return TrimRight(TrimLeft(text));
}

// At most `limit` units; a character that would not fit whole is left out.
template <class T>
auto Truncate(const T& text, size_t limit) {
    const auto view = View(text);
    if (view.size() <= limit) return view;
    size_t end = 0;
    while (end + CharSize(view, end) <= limit) end += CharSize(view, end);
    return view.substr(0, end);
}

// The bounded copy into a caller's buffer of `size` units, terminator included. Gives the units copied.
template <class Char>
size_t xstrncpy(Char* target, std::type_identity_t<TextView<Char>> source, size_t size) {
    if (!target || size == 0) return 0;
    source = Truncate(source, size - 1);
    std::char_traits<Char>::move(target, source.data(), source.size());
    target[source.size()] = 0;
    return source.size();
}

// Appends so that the buffer holds at most `size` - 1 units; one that holds that many already stays as it is.
template <class Char>
size_t xstrncat(Char* target, std::type_identity_t<TextView<Char>> source, size_t size) {
    if (!target || size == 0) return 0;
    const size_t length = std::char_traits<Char>::length(target);
    if (length + 1 >= size) return length;
    return length + xstrncpy(target + length, source, size - length);
}

// ---- Searching

template <class T>
size_t FindChar(const T& text, CharOf<T> wanted, size_t from = 0) {
    const auto view = View(text);
    for (size_t i = from; i < view.size(); i += CharSize(view, i)) {
        if (view[i] == wanted) return i;
    }
    return kNotFound;
}

// Where the last character that `matches` begins.
template <class T, class Predicate>
size_t FindLast(const T& text, Predicate matches) {
    const auto view = View(text);
    size_t found = kNotFound;
    for (size_t i = 0; i < view.size(); i += CharSize(view, i)) {
        if (matches(view[i])) found = i;
    }
    return found;
}

template <class T>
size_t FindLastChar(const T& text, CharOf<T> wanted) {
    return FindLast(text, [=](auto c) { return c == wanted; });
}

template <class T>
size_t LastSlash(const T& text) {
    return FindLast(text, IsSlash);
}

template <class T>
size_t LastPathSep(const T& text) {
    return FindLast(text, [](int c) { return IsSlash(c) || c == ':'; });
}

// The first unit of the last character (so never a trail byte); 0 for the empty text.
template <class T>
CharOf<T> LastChar(const T& text) {
    const size_t last = FindLast(text, [](int) { return true; });
    return last == kNotFound ? 0 : text[last];
}

// ---- Comparing

// Unit by unit without regard to case; the locale plays no part.
template <class T>
bool EqualsNoCase(const T& text, TextView<CharOf<T>> other) {
    return std::ranges::equal(View(text), other, [](auto a, auto b) { return a == b || ToUpper(a) == ToUpper(b); });
}

template <class T>
bool StartsWithNoCase(const T& text, TextView<CharOf<T>> prefix) {
    return EqualsNoCase(View(text).substr(0, prefix.size()), prefix);
}

// Whether the characters that begin at `a` and `b` are the same; a double-byte character is compared whole.
inline bool CharEqual(const char* a, const char* b) {
    return a[0] == b[0] && (!IsLeadByte(a[0]) || !a[0] || a[1] == b[1]);
}
inline bool CharEqual(const wchar_t* a, const wchar_t* b) { return *a == *b; }

// The same without regard to case. Double-byte characters compare as the system compares texts.
bool CharEqualNc(const char* a, const char* b);
inline bool CharEqualNc(const wchar_t* a, const wchar_t* b) { return ToUpper(*a) == ToUpper(*b); }

// Tries every unit position. An empty needle is not found.
template <class T>
size_t FindStrNc(const T& text, TextView<CharOf<T>> needle, size_t from = 0) {
    const auto view = View(text);
    for (size_t i = from; !needle.empty() && i + needle.size() <= view.size(); ++i) {
        if (StartsWithNoCase(view.substr(i), needle)) return i;
    }
    return kNotFound;
}

// In the order of the user's locale (a < A < b): negative, 0 or positive.
int CompareText(CStr a, CStr b, bool ignoreCase = false);
// Systems without the wide comparison compare in `codePage`.
int CompareText(CWStr a, CWStr b, bool ignoreCase = false, UINT codePage = CP_ACP);

// ---- Converting

std::string Lowercase(std::string_view text);
std::string Uppercase(std::string_view text);
std::wstring Lowercase(std::wstring_view text);
std::wstring Uppercase(std::wstring_view text);

// Nothing when the code page is not usable.
std::optional<std::wstring> TryWiden(std::string_view text, UINT codePage);
std::optional<std::string> TryNarrow(std::wstring_view text, UINT codePage);

// True when a narrow system call, which widens `text` in the ANSI code page, gets at most `limit` UTF-16 units. A
// byte never makes more than one unit, so only a text of more bytes than that is measured.
bool WideFits(std::string_view text, size_t limit);
inline bool WideFits(std::wstring_view text, size_t limit) { return text.size() <= limit; }

// The longest text that the system carries as a counted UTF-16 string: a 16-bit count of bytes, with room for the
// terminator. Handed a longer one, a call wraps the count, and then reads past the text's end or takes a shorter
// text for it.
inline constexpr size_t kLongestCountedText = 32766;

// The empty text when the code page is not usable.
inline std::wstring Widen(std::string_view text, UINT codePage = CP_ACP) {
    return TryWiden(text, codePage).value_or(L"");
}
inline std::string Narrow(std::wstring_view text, UINT codePage = CP_ACP) {
    return TryNarrow(text, codePage).value_or("");
}

// Text of either width as text of the width `Char`.
template <class Char, class T>
Text<Char> ToWidth(const T& text, UINT codePage = CP_ACP) {
    if constexpr (std::is_same_v<Char, CharOf<T>>) {
        return Text<Char>(View(text));
    } else if constexpr (kIsWide<Char>) {
        return Widen(text, codePage);
    } else {
        return Narrow(text, codePage);
    }
}

std::string Format(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Collects the answer of a call in the style of GetCurrentDirectory: `ask(buffer, size)` gives the length, or the
// size it needs, or the whole size when it had to cut. A call that names the size it needs is given that size and no
// more: some keep the size in 16 bits, so that a larger buffer would wrap to a smaller one.
template <class Char, class Ask>
Text<Char> AskText(Ask ask) {
    Text<Char> text(MAX_PATH, 0);
    for (;;) {
        const size_t length = ask(text.data(), static_cast<DWORD>(text.size()));
        const bool fits = length < text.size();
        text.resize(fits ? length : length > text.size() ? length : 2 * length);
        if (fits) return text;
    }
}

// ---- Delimited lists, split at every delimiter byte

// 0 for the empty text; a delimiter in the first position is not counted.
int CountDelimItems(std::string_view list, char delimiter);
// Item `number`, counted from 1; empty when the list has fewer.
std::string_view ExtractItem(std::string_view list, char delimiter, int number);

}  // namespace tav
