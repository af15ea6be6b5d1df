// Comparing two values: as integers if both are whole numbers, else as floats if both are numbers, else as texts.
#include <bit>
#include <cmath>

#include "engine/conversions.h"
#include "engine/operators.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

// Nine digits reach at most 999999999, which fits an int32_t, while ten can pass 2147483647. Sign,
// blanks and leading zeros count too, so -123456789 already goes the long way.
constexpr size_t kLongestSafeInteger = 9;  // characters

template <class Number>
int Order(Number a, Number b) {
    return (a > b) - (a < b);
}

// A value as the comparison sees it. The value itself gains no forms.
class Operand : Pinned {
public:
    // A wide text is narrowed into narrowed_, to which text_ then refers; a value with a number
    // form leaves both empty.
    Operand(Context& ctx, const Value& value) : value_(value) {
        if (!IsText()) return;
        if (value.Has(VF_STRING)) {
            text_ = TextOf(ctx, value);
        } else {
            narrowed_ = Narrow(TextOf<wchar_t>(ctx, value), ctx.options.codePage);
            text_ = narrowed_;
        }
    }

    // A number form outranks a text one: a value that has both compares as a number.
    bool IsText() const { return !value_.Has(VF_INT | VF_FLOAT); }
    bool IsWide() const { return IsText() && value_.Has(VF_WIDE); }
    bool IsWhole() const { return IsText() ? IsWholeNumberText(text_) : value_.Has(VF_INT); }
    bool IsBig() const { return text_.size() > kLongestSafeInteger; }

    int32_t Integer() const { return IsText() ? StringToLong(text_) : value_.integer; }
    std::string Digits() const { return IsText() ? std::string(text_) : LongToString(value_.integer); }
    std::optional<double> Real() const {
        if (!IsText()) return NumberOf(value_);
        double real;
        return ParseFloat(text_, real) == FloatParse::Ok ? std::optional(real) : std::nullopt;
    }

private:
    const Value& value_;
    std::string narrowed_;
    CStr text_;
};

struct BigNumber {
    int sign;
    std::string_view digits;
};

// Reduces a text to its sign and significant digits: -0012 gives -1 and 12, and 000 gives 0 with
// no digits, so that +0 and -0 are equal.
BigNumber SplitBigNumber(std::string_view text) {
    text = TrimLeft(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    while (text.starts_with('0')) text.remove_prefix(1);
    return {text.empty() ? 0 : negative ? -1 : 1, text};
}

int CompareBigNumbers(Context& ctx, std::string_view left, std::string_view right) {
    const BigNumber a = SplitBigNumber(left);
    const BigNumber b = SplitBigNumber(right);
    // Blanks at the end would count as digits in the length comparison below; a box or log entry
    // reports them and the two pass for equal.
    if (a.digits.ends_with(' ') || b.digits.ends_with(' ')) {
        MessageBoxOrLog(ctx, ctx.host.mainWindow, "Trailing spaces in numeric string", "TAV Internal Error",
                        MB_ICONEXCLAMATION | MB_SETFOREGROUND);
        return 0;
    }
    if (a.sign != b.sign) return Order(a.sign, b.sign);
    // Without leading zeros the longer number is the larger, and equal lengths compare digit by
    // digit. For -10 and -9 the sizes 2 and 1 give 1, which the sign turns into -1.
    return a.sign * Order(std::pair(a.digits.size(), a.digits), std::pair(b.digits.size(), b.digits));
}

std::optional<int> CompareFloats(Context& ctx, Keyword code, double a, double b) {
    // Only the tests for equality go by the printed form, so two floats that differ beyond the
    // printed digits are equal there and can still be ordered by a less-than.
    if (code != Keyword::Equal && code != Keyword::NotEqual && code != Keyword::LessOrGreater) return Order(a, b);
    // Identical bits print alike, so printing is spared; NaN is kept out of the shortcut.
    if (std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) && !std::isnan(a)) return 0;
    const auto printedA = FloatToString(ctx, a);
    const auto printedB = FloatToString(ctx, b);
    if (!printedA || !printedB) return std::nullopt;
    return CompareText(*printedA, *printedB);
}

template <class Char>
std::optional<int> CompareAsText(Context& ctx, const Value& left, const Value& right, bool ignoreCase) {
    const auto compare = [&](CText<Char> a, CText<Char> b) {
        if constexpr (kIsWide<Char>) {
            return CompareText(a, b, ignoreCase, ctx.options.codePage);
        } else {
            return CompareText(a, b, ignoreCase);
        }
    };
    // If both have the form already, it is read directly; otherwise each value gets a text made
    // for it.
    if (left.flags & right.flags & (kIsWide<Char> ? VF_WIDE : VF_STRING)) {
        return compare(TextOf<Char>(ctx, left), TextOf<Char>(ctx, right));
    }
    const auto a = ValueText<Char>(ctx, left);
    const auto b = ValueText<Char>(ctx, right);
    if (a && b) return compare(*a, *b);
    ctx.FailUnlessFailed(Error::NotConvertibleToString);
    return std::nullopt;
}

std::optional<int> CompareScalars(Context& ctx, Keyword code, const Value& left, const Value& right, bool ignoreCase) {
    constexpr uint32_t kScalarForms = VF_INT | VF_FLOAT | kTextForms;
    if (!left.Has(kScalarForms) || !right.Has(kScalarForms)) {
        ctx.Fail(Error::NotConvertibleToNumber);
        return std::nullopt;
    }
    const Operand a(ctx, left);
    const Operand b(ctx, right);
    if (a.IsWhole() && b.IsWhole()) {
        // One long side is enough to send both through their digits, as it might not fit an
        // integer.
        return a.IsBig() || b.IsBig() ? CompareBigNumbers(ctx, a.Digits(), b.Digits())
                                      : Order(a.Integer(), b.Integer());
    }
    if (const auto x = a.Real()) {
        // When one side is no number, as in 5 against abc, both go on to the text comparison.
        if (const auto y = b.Real()) return CompareFloats(ctx, code, *x, *y);
    }
    return a.IsWide() || b.IsWide() ? CompareAsText<wchar_t>(ctx, left, right, ignoreCase)
                                    : CompareAsText<char>(ctx, left, right, ignoreCase);
}

}  // namespace

std::optional<int> CompareValues(Context& ctx, Keyword code, const Value& left, const Value& right, bool ignoreCase) {
    if (!left.Has(VF_VARIANT) && !right.Has(VF_VARIANT)) return CompareScalars(ctx, code, left, right, ignoreCase);
    // Variants are resolved in these cells, which keeps the operands' own forms as they were.
    ScopedCell a(ctx);
    ScopedCell b(ctx);
    if (!ReadValue(ctx, left, a) || !ReadValue(ctx, right, b)) return std::nullopt;
    for (Value* operand : {&a, &b}) {
        if (operand->Has(VF_VARIANT)) ComVariantToScalar(ctx, *operand);
    }
    return ctx.Failed() ? std::nullopt : CompareScalars(ctx, code, a, b, ignoreCase);
}

}  // namespace tav
