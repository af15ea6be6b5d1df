// What the operators do with values. The left operand receives the result.
#pragma once

#include "engine/context.h"

namespace tav {

// From the loosest to the tightest; every level is left-associative.
enum Precedence : uint8_t {
    kNoOperator,
    kLogical,
    kBitwise,
    kComparison,
    kConcatenation,
    kShift,
    kAdditive,
    kMultiplicative,
    kPower,
};

Precedence PrecedenceOf(Keyword code);

// Gives the value a VF_INT or a VF_FLOAT form, whichever it is by nature. Leaves no error when it is no number.
bool ConvertToNumber(Context& ctx, Value& value);

inline double NumberOf(const Value& number) { return number.Has(VF_INT) ? number.integer : number.real; }

// Arithmetic, bitwise, logical and concatenation operators, and comparisons.
bool ApplyBinaryOp(Context& ctx, Keyword code, ValueCell& left, Value& right);

// '!', '+', '-' and '~'.
bool ApplyUnaryOp(Context& ctx, Keyword code, ValueCell& operand);

// Negative, 0 or positive. Texts that look like numbers compare as numbers. For the equality operators two floats
// compare by their printed forms. Nothing, with an error, when an operand is an array or has no value.
std::optional<int> CompareValues(Context& ctx, Keyword code, const Value& left, const Value& right,
                                 bool ignoreCase = false);

// Whether the comparison operator holds for that order.
bool OrderSatisfies(Keyword code, int order);

// Appends to a value that is nothing but a text of the width that the concatenation would have, at a cost that does
// not grow with its length. False, without an error, when the values are not of that kind.
bool AppendInPlace(Context& ctx, Value& target, Value& tail);

// Judges the result of a math library function, which reports nothing itself: NaN is a domain error, and infinity
// an overflow or, `atPole`, a singularity. Such a result becomes 1.0.
bool CheckMathResult(Context& ctx, double& result, bool atPole = false);

}  // namespace tav
