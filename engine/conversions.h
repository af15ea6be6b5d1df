// Adding a form to a value. The forms it already has stay.
//
// A value that has no such form (an array, a text that is no number) gives false and leaves no error: what that
// means is the caller's decision. An error is left only when something really failed, such as a full heap.
#pragma once

#include "engine/value.h"

namespace tav {

bool ConvertToString(Context& ctx, Value& value);
bool ConvertToWide(Context& ctx, Value& value);
bool ConvertToFloat(Context& ctx, Value& value);
// A float is rounded, halves away from zero, and loses its float form.
bool ConvertToInt(Context& ctx, Value& value, bool allowFloat);
std::optional<int64_t> ConvertToInt64(Context& ctx, const Value& value, bool allowFloat);

// As the conversions, but failure always leaves an error: their own, or NotConvertibleToString, -Wide or -Float.
bool RequireString(Context& ctx, Value& value);
bool RequireWide(Context& ctx, Value& value);
bool RequireFloat(Context& ctx, Value& value);

template <class Char>
bool RequireText(Context& ctx, Value& value) {
    return kIsWide<Char> ? RequireWide(ctx, value) : RequireString(ctx, value);
}

// The value's text, leaving the value as it is. Fails as the conversions do.
template <class Char>
std::optional<Text<Char>> ValueText(Context& ctx, const Value& value);

// Under the Decimals setting. NaN is an error.
std::optional<std::string> FloatToString(Context& ctx, double real);
// Only an overflow is an error.
std::optional<double> StringToFloat(Context& ctx, std::string_view text);

// Item `number` of a delimited list as an integer; one that is none leaves an error and gives 0.
int32_t ExtractItemInt(Context& ctx, std::string_view list, char delimiter, int number);

}  // namespace tav
