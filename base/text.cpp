#include "base/text.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

namespace tav {
namespace {

template <class Char, class Change>
Text<Char> ChangeCase(TextView<Char> text, Change change) {
    Text<Char> changed(text);
    if (!changed.empty()) change(changed.data(), changed.size());
    return changed;
}

}  // namespace

wchar_t ToLower(wchar_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    CharLowerBuffW(&c, 1);
    return c;
}

wchar_t ToUpper(wchar_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
    CharUpperBuffW(&c, 1);
    return c;
}

bool CharEqualNc(const char* a, const char* b) {
    const bool leadA = IsLeadByte(a[0]) && a[1];
    if (leadA != (IsLeadByte(b[0]) && b[1])) return false;
    if (!leadA) return ToUpper(a[0]) == ToUpper(b[0]);
    const char one[] = {a[0], a[1], 0};
    const char other[] = {b[0], b[1], 0};
    return lstrcmpiA(one, other) == 0;
}

int CompareText(CStr a, CStr b, bool ignoreCase) {
    if (a == b) return 0;
    return (ignoreCase ? lstrcmpiA : lstrcmpA)(a.c_str(), b.c_str());
}

int CompareText(CWStr a, CWStr b, bool ignoreCase, UINT codePage) {
    if (a == b) return 0;
    if (g_system.osNtFamily) return (ignoreCase ? lstrcmpiW : lstrcmpW)(a.c_str(), b.c_str());
    const auto narrowA = TryNarrow(a, codePage);
    const auto narrowB = TryNarrow(b, codePage);
    if (narrowA && narrowB) return CompareText(*narrowA, *narrowB, ignoreCase);
    if (ignoreCase) return _wcsicmp(a.c_str(), b.c_str());
    return a < b ? -1 : 1;
}

std::string Lowercase(std::string_view text) { return ChangeCase(text, CharLowerBuffA); }
std::string Uppercase(std::string_view text) { return ChangeCase(text, CharUpperBuffA); }
std::wstring Lowercase(std::wstring_view text) { return ChangeCase(text, CharLowerBuffW); }
std::wstring Uppercase(std::wstring_view text) { return ChangeCase(text, CharUpperBuffW); }

std::optional<std::wstring> TryWiden(std::string_view text, UINT codePage) {
    if (text.empty()) return L"";
    const int length = MultiByteToWideChar(codePage, 0, text.data(), text.size(), nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(length, 0);
    if (!MultiByteToWideChar(codePage, 0, text.data(), text.size(), wide.data(), length)) return std::nullopt;
    return wide;
}

bool WideFits(std::string_view text, size_t limit) {
    if (text.size() <= limit) return true;
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    return length > 0 && static_cast<size_t>(length) <= limit;
}

std::optional<std::string> TryNarrow(std::wstring_view text, UINT codePage) {
    if (text.empty()) return "";
    const auto convert = [&](char* target, int size) {
        return WideCharToMultiByte(codePage, 0, text.data(), text.size(), target, size, nullptr, nullptr);
    };
    const int length = convert(nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::string narrow(length, 0);
    if (!convert(narrow.data(), length)) return std::nullopt;
    return narrow;
}

std::string Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text(std::max(0, vsnprintf(nullptr, 0, format, arguments)), 0);
    va_end(arguments);
    va_start(arguments, format);
    vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

int CountDelimItems(std::string_view list, char delimiter) {
    return list.empty() ? 0 : 1 + std::count(list.begin() + 1, list.end(), delimiter);
}

std::string_view ExtractItem(std::string_view list, char delimiter, int number) {
    if (number < 1) return {};
    for (; number > 1; --number) {
        const size_t end = list.find(delimiter);
        if (end == kNotFound) return {};
        list.remove_prefix(end + 1);
    }
    return list.substr(0, list.find(delimiter));
}

}  // namespace tav
