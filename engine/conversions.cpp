#include "engine/conversions.h"

#include <cmath>

#include "base/number_text.h"
#include "engine/context.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr double kLargestRoundedInt = 2'147'483'645;
constexpr double kLargestExactInt64 = 9'007'199'254'740'991;

double RoundHalfAway(double real) { return std::trunc(real < 0 ? real - 0.5 : real + 0.5); }

std::optional<std::string> NumberText(Context& ctx, const Value& value) {
    if (value.Has(VF_INT)) return LongToString(value.integer);
    if (value.Has(VF_FLOAT)) return FloatToString(ctx, value.real);
    return std::nullopt;
}

template <class Char>
bool AddText(Context& ctx, Value& value, const std::optional<Text<Char>>& text) {
    Value form{};
    if (!text || !SetText(ctx, form, *text)) return false;
    value.flags |= form.flags;
    if constexpr (kIsWide<Char>) {
        value.wide = form.wide;
    } else {
        value.text = form.text;
    }
    return true;
}

// A VARIANT that will not convert is no error here.
bool ProbeVariant(Context& ctx, Value& value, ValueFlags form) {
    Restore pending(ctx.error.number);
    return ComVariantToType(ctx, form, value);
}

bool IsNonTextVariant(const Value& value) { return value.Has(VF_VARIANT) && !ComIsBstrVariant(value); }

}  // namespace

bool ConvertToString(Context& ctx, Value& value) {
    if (value.Has(VF_STRING)) return true;
    if (value.Has(VF_ARRAY)) return false;
    if (value.Has(VF_VARIANT)) return ComVariantToType(ctx, VF_STRING, value);
    if (value.Has(VF_WIDE)) return AddText(ctx, value, TryNarrow(TextOf<wchar_t>(ctx, value), ctx.options.codePage));
    return AddText(ctx, value, NumberText(ctx, value));
}

bool ConvertToWide(Context& ctx, Value& value) {
    if (value.Has(VF_WIDE)) return true;
    if (value.Has(VF_VARIANT)) return ComVariantToType(ctx, VF_WIDE, value);
    if (value.Has(VF_STRING)) return AddText(ctx, value, TryWiden(TextOf(ctx, value), ctx.options.codePage));
    const auto digits = NumberText(ctx, value);
    return digits && AddText<wchar_t>(ctx, value, std::wstring(digits->begin(), digits->end()));
}

bool ConvertToFloat(Context& ctx, Value& value) {
    if (value.Has(VF_FLOAT)) return true;
    if (IsNonTextVariant(value)) return ProbeVariant(ctx, value, VF_FLOAT);
    if (value.Has(VF_INT)) {
        value.real = value.integer;
    } else {
        double real;
        if (!ConvertToString(ctx, value) || ParseFloat(TextOf(ctx, value), real) != FloatParse::Ok) return false;
        value.real = real;
    }
    value.flags |= VF_FLOAT;
    return true;
}

bool ConvertToInt(Context& ctx, Value& value, bool allowFloat) {
    if (value.Has(VF_INT)) return true;
    if (value.Has(VF_FLOAT)) {
        if (!allowFloat || !(std::fabs(value.real) <= kLargestRoundedInt)) return false;
        value.integer = static_cast<int32_t>(RoundHalfAway(value.real));
        value.flags &= ~VF_FLOAT;
    } else if (IsNonTextVariant(value)) {
        return (allowFloat || !ComVariantIsFractional(value)) && ProbeVariant(ctx, value, VF_INT);
    } else {
        if (!ConvertToString(ctx, value)) return false;
        const CStr text = TextOf(ctx, value);
        if (!IsWholeNumberText(text)) return false;
        value.integer = StringToLong(text);
    }
    value.flags |= VF_INT;
    return true;
}

std::optional<int64_t> ConvertToInt64(Context& ctx, const Value& value, bool allowFloat) {
    if (value.Has(VF_INT) && !value.Has(VF_FLOAT | kOwningForms)) return value.integer;
    if (value.Has(VF_FLOAT)) {
        if (!allowFloat || !(std::fabs(value.real) <= kLargestExactInt64)) return std::nullopt;
        return static_cast<int64_t>(value.real == std::trunc(value.real) ? value.real : RoundHalfAway(value.real));
    }
    if (value.Has(VF_VARIANT)) return ComVariantToInt64(ctx, value);
    const auto text = ValueText<char>(ctx, value);
    if (!text || !IsWholeNumberText(*text)) return std::nullopt;
    return StringToInt64(*text);
}

bool RequireString(Context& ctx, Value& value) {
    return ConvertToString(ctx, value) || ctx.FailUnlessFailed(Error::NotConvertibleToString);
}

bool RequireWide(Context& ctx, Value& value) {
    return ConvertToWide(ctx, value) || ctx.FailUnlessFailed(Error::NotConvertibleToWide);
}

bool RequireFloat(Context& ctx, Value& value) {
    return ConvertToFloat(ctx, value) || ctx.FailUnlessFailed(Error::NotConvertibleToFloat);
}

template <class Char>
std::optional<Text<Char>> ValueText(Context& ctx, const Value& value) {
    if (value.Has(kIsWide<Char> ? VF_WIDE : VF_STRING)) return Text<Char>(TextOf<Char>(ctx, value));
    ScopedCell copy(ctx);
    if (!ReadValue(ctx, value, copy) || !(kIsWide<Char> ? ConvertToWide : ConvertToString)(ctx, copy))
        return std::nullopt;
    return Text<Char>(TextOf<Char>(ctx, copy));
}

template std::optional<std::string> ValueText(Context&, const Value&);
template std::optional<std::wstring> ValueText(Context&, const Value&);

std::optional<std::string> FloatToString(Context& ctx, double real) {
    if (!std::isnan(real)) return FormatFloat(real, ctx.options.decimals);
    ctx.Fail(Error::NotANumberResult);
    return std::nullopt;
}

std::optional<double> StringToFloat(Context& ctx, std::string_view text) {
    double real;
    const FloatParse outcome = ParseFloat(text, real);
    if (outcome == FloatParse::Overflow) ctx.Fail(Error::MathOverflow);
    return outcome == FloatParse::Ok ? std::optional(real) : std::nullopt;
}

int32_t ExtractItemInt(Context& ctx, std::string_view list, char delimiter, int number) {
    const std::string_view item = ExtractItem(list, delimiter, number).substr(0, 39);
    return IsIntString(item) ? StringToLong(item) : ctx.FailUnlessFailed(Error::SysParamBadListItem);
}

}  // namespace tav
