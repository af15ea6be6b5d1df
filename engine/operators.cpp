#include "engine/operators.h"

#include <cmath>

#include "engine/conversions.h"

namespace tav {
namespace {

constexpr double kLargestResult = 1e300;
constexpr double kSmallestResult = 1e-300;

bool RequireNumber(Context& ctx, Value& value) {
    return ConvertToNumber(ctx, value) || ctx.Fail(Error::NotConvertibleToNumber);
}

uint32_t IntegerPower(uint32_t base, uint32_t exponent) {
    uint32_t power = 1;
    for (; exponent != 0; exponent >>= 1, base *= base) {
        if (exponent & 1) power *= base;
    }
    return power;
}

bool ApplyToIntegers(Context& ctx, Keyword code, int32_t left, int32_t right, Value& result) {
    const uint32_t a = left;  // unsigned, so that overflow wraps
    const uint32_t b = right;
    uint32_t value;
    switch (code) {
        case Keyword::Plus: value = a + b; break;
        case Keyword::Minus: value = a - b; break;
        case Keyword::Times: value = a * b; break;
        case Keyword::Divide:
            if (right == 0) return ctx.Fail(Error::DivideByZero);
            value = right == -1 ? 0 - a : left / right;  // the processor traps on INT32_MIN / -1
            break;
        case Keyword::Mod:
            if (right == 0) return ctx.Fail(Error::DivideByZero);
            value = right == -1 ? 0 : left % right;
            break;
        case Keyword::Power:
            if (right < 0) return ctx.Fail(Error::NegativeExponent);
            value = IntegerPower(a, b);
            break;
        case Keyword::And: value = a & b; break;
        case Keyword::Or: value = a | b; break;
        case Keyword::Xor: value = a ^ b; break;
        case Keyword::ShiftLeft: value = a << (b & 31); break;
        case Keyword::ShiftRight: value = left >> (b & 31); break;
        case Keyword::LogicalAnd: value = a && b; break;
        case Keyword::LogicalOr: value = a || b; break;
        default: return ctx.Fail(Error::IllegalBinaryOperation);
    }
    SetInt(ctx, result, value);
    return true;
}

bool ApplyToFloats(Context& ctx, Keyword code, double a, double b, Value& result) {
    double value;
    switch (code) {
        case Keyword::Plus: value = a + b; break;
        case Keyword::Minus: value = a - b; break;
        case Keyword::Times: value = a * b; break;
        case Keyword::Divide:
        case Keyword::Mod:
            if (b == 0) return ctx.Fail(Error::DivideByZero);
            value = code == Keyword::Divide ? a / b : a - std::trunc(a / b) * b;
            break;
        case Keyword::Power:
            value = std::pow(a, b);
            CheckMathResult(ctx, value, a == 0);
            break;
        case Keyword::LogicalAnd:
        case Keyword::LogicalOr: return ApplyToIntegers(ctx, code, a != 0, b != 0, result);
        default: return ctx.Fail(Error::IllegalBinaryOperation);
    }
    SetFloat(ctx, result, std::fabs(value) < kSmallestResult ? 0.0 : value);
    return std::fabs(value) > kLargestResult ? ctx.Fail(Error::MathOverflow) : !ctx.Failed();
}

template <class Char>
bool RequireOperandText(Context& ctx, Value& value) {
    return (kIsWide<Char> ? ConvertToWide : ConvertToString)(ctx, value) ||
           ctx.FailUnlessFailed(Error::NotConvertibleToString);
}

template <class Char>
bool ConcatValues(Context& ctx, Value& left, Value& right) {
    if (!RequireOperandText<Char>(ctx, left) || !RequireOperandText<Char>(ctx, right)) return false;
    const CText<Char> head = TextOf<Char>(ctx, left);
    const CText<Char> tail = TextOf<Char>(ctx, right);
    Value joined{};
    Char* text = AllocateText<Char>(ctx, joined, uint64_t{head.size()} + tail.size());
    if (!text) return false;
    tail.copy(text + head.copy(text, head.size()), tail.size());
    MoveValue(ctx, joined, left);
    return true;
}

template <class Char>
bool Append(Context& ctx, uint32_t& offset, Value& value) {
    if (!offset || !RequireOperandText<Char>(ctx, value)) return false;
    StringHeap& heap = ctx.heap;
    const CText<Char> tail = TextOf<Char>(ctx, value);
    const Char* text = heap.At<Char>(offset);
    size_t length = heap.RememberedLength(offset);
    if (length == 0 || text[length] != 0 || text[length - 1] == 0) length = TextView<Char>(text).size();

    const uint64_t needed = (uint64_t{length} + tail.size() + 1) * sizeof(Char);
    if (needed > heap.Capacity(offset)) {
        uint32_t larger = needed < INT32_MAX ? heap.Allocate(needed + needed / 2) : 0;
        if (!larger && !(larger = VMalloc(ctx, needed))) return false;
        std::copy_n(text, length, heap.At<Char>(larger));
        VFree(ctx, std::exchange(offset, larger));
    }
    std::copy_n(tail.c_str(), tail.size() + 1, heap.At<Char>(offset) + length);
    heap.RememberLength(offset, length + tail.size());
    return true;
}

}  // namespace

Precedence PrecedenceOf(Keyword code) {
    switch (code) {
        using enum Keyword;
        case LogicalAnd:
        case LogicalOr: return kLogical;
        case And:
        case Xor:
        case Or: return kBitwise;
        case Assign:  // only to be refused there
        case Equal:
        case NotEqual:
        case LessOrGreater:
        case Less:
        case LessOrEqual:
        case Greater:
        case GreaterOrEqual: return kComparison;
        case Colon: return kConcatenation;
        case ShiftLeft:
        case ShiftRight: return kShift;
        case Plus:
        case Minus: return kAdditive;
        case Times:
        case Divide:
        case Mod: return kMultiplicative;
        case Power: return kPower;
        default: return kNoOperator;
    }
}

bool ConvertToNumber(Context& ctx, Value& value) {
    return value.Has(VF_INT | VF_FLOAT) || ConvertToInt(ctx, value, false) || ConvertToFloat(ctx, value);
}

bool ApplyBinaryOp(Context& ctx, Keyword code, ValueCell& left, Value& right) {
    left.ForgetOrigin();
    if (PrecedenceOf(code) == kComparison) {
        const auto order = left.flags == VF_INT && right.flags == VF_INT
                               ? (left.integer > right.integer) - (left.integer < right.integer)
                               : CompareValues(ctx, code, left, right);
        if (order) SetInt(ctx, left, OrderSatisfies(code, *order));
        return order.has_value();
    }
    if (code == Keyword::Colon) {
        const bool wide = (left.flags | right.flags) & (VF_WIDE | VF_VARIANT);
        return wide ? ConcatValues<wchar_t>(ctx, left, right) : ConcatValues<char>(ctx, left, right);
    }
    if (!RequireNumber(ctx, left) || !RequireNumber(ctx, right)) return false;
    if (left.Has(VF_INT) && right.Has(VF_INT)) return ApplyToIntegers(ctx, code, left.integer, right.integer, left);
    return ApplyToFloats(ctx, code, NumberOf(left), NumberOf(right), left);
}

bool ApplyUnaryOp(Context& ctx, Keyword code, ValueCell& operand) {
    if (!RequireNumber(ctx, operand)) return false;
    operand.ForgetOrigin();
    const bool whole = operand.Has(VF_INT);
    const uint32_t bits = operand.integer;
    if (code == Keyword::Not) {
        SetInt(ctx, operand, NumberOf(operand) == 0);
    } else if (code == Keyword::Complement && whole) {
        SetInt(ctx, operand, ~bits);
    } else if (code != Keyword::Plus && code != Keyword::Minus) {
        return ctx.Fail(Error::IllegalUnaryOperation);
    } else if (whole) {
        SetInt(ctx, operand, code == Keyword::Minus ? 0 - bits : bits);
    } else {
        SetFloat(ctx, operand, code == Keyword::Minus ? -operand.real : operand.real);
    }
    return true;
}

bool OrderSatisfies(Keyword code, int order) {
    switch (code) {
        case Keyword::Equal: return order == 0;
        case Keyword::Less: return order < 0;
        case Keyword::LessOrEqual: return order <= 0;
        case Keyword::Greater: return order > 0;
        case Keyword::GreaterOrEqual: return order >= 0;
        default: return order != 0;
    }
}

bool AppendInPlace(Context& ctx, Value& target, Value& tail) {
    if (target.flags == VF_WIDE) return Append<wchar_t>(ctx, target.wide, tail);
    return target.flags == VF_STRING && !tail.Has(VF_WIDE | VF_VARIANT) && Append<char>(ctx, target.text, tail);
}

bool CheckMathResult(Context& ctx, double& result, bool atPole) {
    if (std::isfinite(result)) return true;
    ctx.Fail(std::isnan(result) ? Error::MathDomain : atPole ? Error::MathSingularity : Error::MathOverflow);
    result = 1.0;
    return false;
}

}  // namespace tav
