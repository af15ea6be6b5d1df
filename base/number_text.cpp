#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tav {
namespace {

template <class Integer>
std::string IntegerText(Integer value, int radix) {
    char digits[66];
    char* end = std::to_chars(digits, std::end(digits), value, radix).ptr;
    if (radix > 10) std::transform(digits, end, digits, [](char c) { return c >= 'a' ? c - ('a' - 'A') : c; });
    return {digits, end};
}

// The system's runtime, not MinGW's: it rounds halves away from zero and writes three-digit exponents.
std::string PrintFloat(const char* format, int precision, double value) {
    char text[64];
    const int length = _snprintf(text, sizeof text, format, precision, value);
    std::string printed(text, std::max(length, 0));
    std::ranges::replace(printed, ',', '.');  // a host may have changed the runtime's locale
    return printed;
}

}  // namespace

std::string Int64ToString(int64_t value, int radix) { return IntegerText(value, radix); }
std::string LongToString(int32_t value, int radix) { return IntegerText(value, radix); }
std::string UInt64ToDecimal(uint64_t value) { return IntegerText(value, 10); }

uint64_t DecimalToUInt64(std::string_view digits) {
    uint64_t value = 0;
    for (const char digit : digits) value = value * 10 + (digit - '0');
    return value;
}

bool IsWholeNumberText(std::string_view text) {
    auto at = text.begin();
    while (at != text.end() && *at == ' ') ++at;
    while (at != text.end() && (*at == '+' || *at == '-')) ++at;
    return at != text.end() && std::all_of(at, text.end(), IsDigit);
}

FloatParse ParseFloat(std::string_view text, double& value) {
    while (!text.empty() && (text[0] == ' ' || (text[0] >= '\t' && text[0] <= '\r'))) text.remove_prefix(1);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    value = 0;
    if (text.empty() || !(IsDigit(text[0]) || text[0] == '.')) return FloatParse::NotANumber;

    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return FloatParse::NotANumber;
    // from_chars does not say on which side the range was left.
    if (error == std::errc::result_out_of_range) value = strtod(std::string(text).c_str(), nullptr);
    if (negative) value = -value;
    return std::isinf(value) ? FloatParse::Overflow : FloatParse::Ok;
}

std::string FormatFloat(double value, int decimals) {
    constexpr int kPrintfDefault = 6;
    const double magnitude = std::fabs(value);
    if (value == 0 && decimals == kDecimalsDefault) return "0.0";
    if (decimals == 0 && magnitude <= INT32_MAX) return Int64ToString(static_cast<int64_t>(std::round(value)));
    if (decimals == kDecimalsGeneral) return PrintFloat("%.*g", kPrintfDefault, value);
    if (decimals == kDecimalsScientific) return PrintFloat("%.*e", kPrintfDefault, value);

    const int precision = decimals < 0 ? kMaxDecimals : decimals;
    if (magnitude > 999'999'999 || (magnitude < 0.0001 && decimals == kDecimalsDefault)) {
        return PrintFloat("%#1.*e", precision, value);
    }
    std::string text = PrintFloat("%#1.*f", precision, value);
    if (decimals < 0) text.resize(std::max(text.find_last_not_of('0'), text.find('.') + 1) + 1);
    return text;
}

}  // namespace tav
