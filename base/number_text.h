// Numbers to text and back. Every number that a script prints passes through here, so the forms are exact. Also the
// one cut of a 64-bit result to 32 bits.
#pragma once

#include "base/text.h"

namespace tav {

// A 64-bit result cut to the nearest value that 32 bits hold.
constexpr int32_t SaturatedInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Upper-case digits, and a '-' before the magnitude of a negative value.
std::string Int64ToString(int64_t value, int radix = 10);
std::string LongToString(int32_t value, int radix = 10);
std::string UInt64ToDecimal(uint64_t value);

// Blanks, one optional sign, then digits up to the first other character. Wraps; 0 without digits.
template <class T>
int64_t StringToInt64(const T& text) {
    const auto view = View(text);
    size_t i = 0;
    while (i < view.size() && view[i] == ' ') ++i;
    const bool negative = i < view.size() && view[i] == '-';
    if (negative || (i < view.size() && view[i] == '+')) ++i;
    uint64_t value = 0;
    for (; i < view.size() && IsDigit(view[i]); ++i) value = value * 10 + (view[i] - '0');
    return static_cast<int64_t>(negative ? 0 - value : value);
}

template <class T>
int32_t StringToLong(const T& text) {
    return static_cast<int32_t>(StringToInt64(text));
}

// Any number of digits, modulo 2^64. The caller checks that they are digits.
uint64_t DecimalToUInt64(std::string_view digits);

inline constexpr int32_t kBadRadix = -1;
inline constexpr int32_t kBadDigit = -2;

// The whole text as an unsigned number, wrapping; kBadRadix or kBadDigit on failure.
template <class T>
int32_t ParseRadix(const T& text, int radix) {
    if (radix < 2 || radix > 36) return kBadRadix;
    uint32_t value = 0;
    for (const int c : View(text)) {
        const int digit = c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : c - '0';
        if (digit < 0 || digit >= radix) return kBadDigit;
        value = value * radix + digit;
    }
    return static_cast<int32_t>(value);
}

constexpr bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// An optional sign and digits between optional blanks and tabs. A text without digits passes too.
template <class T>
bool IsIntString(const T& text, bool (*isDigit)(int) = IsDigit) {
    auto view = Trim(text);
    if (view.starts_with('+') || view.starts_with('-')) view = view.substr(1);
    return std::ranges::all_of(view, isDigit);
}

template <class T>
bool IsHexString(const T& text) {
    return IsIntString(text, IsHexDigit);
}

// What the language takes for a whole number: spaces, signs, at least one digit, and nothing after.
bool IsWholeNumberText(std::string_view text);

enum class FloatParse { Ok, NotANumber, Overflow };

// Decimal forms only; white space may lead but nothing may follow.
FloatParse ParseFloat(std::string_view text, double& value);

// Values of the Decimals setting besides a count of digits.
inline constexpr int kDecimalsDefault = -1;
inline constexpr int kDecimalsGeneral = -2;
inline constexpr int kDecimalsScientific = -3;
inline constexpr int kMaxDecimals = 8;

// The text of a number other than NaN. Exponents have three digits.
std::string FormatFloat(double value, int decimals);

}  // namespace tav
