#include "engine/evaluator.h"

#include <cmath>

#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/multiline.h"
#include "engine/operators.h"
#include "engine/upcalls.h"
#include "engine/user_functions.h"
#include "engine/var_pointer.h"
#include "engine/variables.h"

namespace tav {
namespace {

// By the index in a constant's value word.
constexpr double kFloatConstants[32] = {
    3.141592653589793,
    2.718281828459045,
    0.017453292519943,
    57.29577951308232,
    6.6256e-34,
    6.6252e-27,
    32.174,
    9.80665,
    1.66043e-27,
    6.02252e+23,
    1.38054e-23,
    8.8541853e-12,
    0.5772156649015339,
    96487.0,
    1.618033988749895,
    6.67e-11,
    299792500.0,
    1.256637,
    206.265,
    186272.0,
};
constexpr std::string_view kTextConstants[32] = {"\r\n", "\t", "\r", "\n"};

bool EvalUnary(Context& ctx, ValueCell& result);

bool EvalConstant(Context& ctx, const KeywordRow& row, ValueCell& result) {
    const uint32_t word = ValueWord(row);
    switch (word & ~0xFFu) {
        case CONST_STRING_BASE: return SetText(ctx, result, kTextConstants[word % 32]);
        case CONST_FLOAT_BASE: SetFloat(ctx, result, kFloatConstants[word % 32]); return true;
        default: SetInt(ctx, result, word); return true;
    }
}

bool ReadElement(Context& ctx, ArrayBlock* block, ValueCell& result) {
    ElementPlace place;
    Value* element = ParseSubscripts(ctx, block, place);
    if (!element) return false;
    if (element->flags == 0) return ctx.Fail(Error::ElementUninitialized);
    if (!ReadValue(ctx, *element, result)) return false;
    result.sourceElement = element;
    result.varIndex = kArrayElement;
    result.varFrame = kNoVariable;
    return true;
}

bool EvalOperand(Context& ctx, ValueCell& result) {
    const Token& token = ctx.token();
    if (token.type == TC_VARIABLE) {
        const VarRef variable = TokenVariable(ctx);
        if (!RowOf(ctx, variable).Has(kValueForms)) return ReportUninitialized(ctx, token.text);
        return get_token(ctx) && ReadVariable(ctx, variable, result);
    }
    result.ForgetOrigin();
    switch (token.type) {
        case TC_INTEGER: SetInt(ctx, result, token.integer); return get_token(ctx);
        case TC_FLOAT:
            SetFloat(ctx, result, token.real);
            return std::isinf(token.real) ? ctx.Fail(Error::MathOverflow) : get_token(ctx);
        case TC_STRING: return SetText(ctx, result, token.text) && get_token(ctx);
        case TC_MULTILINE: return ReadMultilineString(ctx, &result) && get_token(ctx);
        default: return ctx.Fail(Error::IllegalSyntax);
    }
}

bool TakeAddress(Context& ctx, ValueCell& operand) {
    const VarEntry* variable = OriginOf(ctx, operand);
    if (!variable) return ctx.Fail(Error::BadAddressOf);
    const std::string pointer = FormatVarPointer(ctx.frames.all[operand.varFrame], variable->name);
    operand.ForgetOrigin();
    return SetText(ctx, operand, pointer);
}

bool GetViaPointer(Context& ctx, ValueCell& operand) {
    const bool subscripted = ctx.token().code == Keyword::OpenBracket;
    const auto variable =
        ResolveVarPointer(ctx, TextOf(ctx, operand), subscripted ? Error::NotAPointer : Error::UninitializedViaPointer);
    if (!variable) return false;
    const VarEntry& row = RowOf(ctx, *variable);
    if (subscripted && !row.Has(VF_ARRAY) && !row.IsSafeArray()) return true;
    return ReadVariable(ctx, *variable, operand);
}

bool EvalPrefixOperator(Context& ctx, ValueCell& result) {
    const Keyword code = ctx.token().code;
    if (!get_token(ctx)) return false;
    if (code == Keyword::Times && ctx.token().code == Keyword::OleObject) {
        ctx.run.objectViaPointer = true;
        return EvalUnary(ctx, result);
    }
    if (!EvalUnary(ctx, result)) return false;
    if (code == Keyword::And) return TakeAddress(ctx, result);
    if (code == Keyword::Times && result.Has(VF_STRING)) return GetViaPointer(ctx, result);
    return ApplyUnaryOp(ctx, code, result);
}

// The current token is the first of the list. Between optional arguments any token does for the comma.
bool EvalArguments(Call& call, int required, int optional) {
    Context& ctx = call.ctx;
    for (int n = 1; n <= required + optional; ++n) {
        if (n > required && ctx.token().code == Keyword::CloseParen) break;
        if (n > 1 && !get_token(ctx)) return false;
        if (!ProcessSubExpression(ctx, call.AddArgument())) return false;
        if (n < required && ctx.token().code != Keyword::Comma) {
            return FailWithHint(ctx, Error::IllegalDelimiter, Msg::HintMoreParameters);
        }
    }
    return true;
}

// Kept out of line: the argument cells would weigh on the stack frame of every operand.
[[gnu::noinline]] bool EvalCall(Context& ctx, ValueCell& result) {
    // An argument may unload or drop the very function, so all that is needed of it is taken first.
    const Token& name = ctx.token();
    const int required = name.row->required;
    const int optional = name.row->optional;
    const uint32_t generation = g_nameGeneration;
    const uint32_t rowCode = name.row->code;
    const bool command = name.kind == KW_COMMAND_FUNCTION;
    const bool variadic = required == kVariadic;
    const auto function = IsUserFunction(name.code) ? ctx.functions.all[Number(name.code) - UDFSTART] : nullptr;
    Call call(ctx, name.code, name.row->argTypes, result);

    if ((command || !variadic) && required + optional > kMaxArguments) return ctx.Fail(Error::TooManyArgumentsDefined);
    if (command) {
        if (!get_token(ctx) || !EvalArguments(call, required, 0) || !ExpectEnd(ctx)) return false;
    } else {
        if (call.keyword != Keyword::OleObject && !ExpectOpenParenthesis(ctx)) return false;
        if (!variadic && !(get_token(ctx) && EvalArguments(call, required, optional) && ExpectCloseParenthesis(ctx))) {
            return false;
        }
    }

    if (const size_t row = Number(call.keyword) - ADDONSTART;
        Number(call.keyword) >= ADDONSTART && generation != g_nameGeneration &&
        (row >= ctx.extenderFunctions.size() || ctx.extenderFunctions[row].code != rowCode)) {
        return ctx.Fail(Error::FunctionNotDefined);
    }
    if (!function) {
        CallBuiltin(call);
    } else if (!command || ctx.options.newConsoleOption) {
        CallUserFunction(ctx, *function, result, call.Arguments(), CallType::Expression);
    }
    return !ctx.Failed() && get_token(ctx);
}

bool EvalParenthesized(Context& ctx, ValueCell& result) {
    if (!EvalNext(ctx, result)) return false;
    return ctx.token().code == Keyword::CloseParen ? get_token(ctx) : ctx.Fail(Error::UnbalancedParenthesis);
}

bool EvalUnary(Context& ctx, ValueCell& result) {
    const Token& token = ctx.token();
    if (token.type != TC_NAME) return EvalOperand(ctx, result);
    if (!CheckStack(ctx)) return false;
    switch (token.kind) {
        case KW_FUNCTION:
        case KW_COMMAND_FUNCTION: return EvalCall(ctx, result);
        case KW_PREFIX_OPERATOR: return EvalPrefixOperator(ctx, result);
        case KW_VARNAME_FUNCTION: return EvalNameKeyword(ctx, result);
        case KW_CONSTANT: result.ForgetOrigin(); return EvalConstant(ctx, *token.row, result) && get_token(ctx);
    }
    if (token.kind & KW_DISABLED) return ctx.Fail(Error::FunctionDisabled);
    return token.code == Keyword::OpenParen ? EvalParenthesized(ctx, result) : ctx.Fail(Error::IllegalSyntax);
}

// Precedence climbing: takes every operator that binds at least as tightly as `loosest`.
bool EvalBinary(Context& ctx, ValueCell& result, int loosest) {
    if (!EvalUnary(ctx, result)) return false;
    while (ctx.token().precedence >= loosest) {
        const Keyword code = ctx.token().code;
        const int precedence = ctx.token().precedence;
        if (code == Keyword::Assign) return FailWithHint(ctx, Error::AssignmentNotLegal, Msg::HintUseDoubleEquals);
        if (ctx.token().kind & KW_DISABLED) return ctx.Fail(Error::FunctionDisabled);
        ScopedCell right(ctx);
        if (!get_token(ctx) || !EvalBinary(ctx, right, precedence + 1) || !ApplyBinaryOp(ctx, code, result, right)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool EvalLogical(Context& ctx, ValueCell& result) { return EvalBinary(ctx, result, kLogical); }

bool ReadVariable(Context& ctx, VarRef variable, ValueCell& result) {
    const VarEntry& row = RowOf(ctx, variable);
    if (!row.Has(kOwningForms)) {
        FreeValue(ctx, result);
        static_cast<Value&>(result) = row;
    } else if (ctx.token().code == Keyword::OpenBracket && row.Has(VF_ARRAY)) {
        return CheckStack(ctx) && ReadElement(ctx, row.block, result) && get_token(ctx);
    } else if (ctx.token().code == Keyword::OpenBracket && row.IsSafeArray()) {
        return CheckStack(ctx) && ComSafeArrayGet(ctx, variable, result) && get_token(ctx);
    } else if (!ReadValue(ctx, row, result)) {
        return false;
    }
    result.sourceElement = nullptr;
    result.varIndex = variable.row;
    result.varFrame = variable.frame;
    return true;
}

Value* ElementPlace::Cell() const {
    if (block->references == 1) return nullptr;
    if (block->IsMap()) return block->map->Find(key);
    for (int d = 0; d < kMaxDimensions; ++d) {
        if (subscripts[d] >= std::max(block->dims[d], 1)) return nullptr;
    }
    return ArrayCell(*block, subscripts);
}

Value* ParseSubscripts(Context& ctx, ArrayBlock* block, ElementPlace& place) {
    const auto fail = [&](Error error) -> Value* {
        ctx.FailUnlessFailed(error);
        return nullptr;
    };
    if (!block || block->dimensionCount == 0) return fail(Error::ArrayEmpty);
    place.block = ArrayRef(block);
    int count = 0;
    do {
        ScopedCell subscript(ctx);
        if (!EvalNext(ctx, subscript)) return nullptr;
        const Keyword next = ctx.token().code;
        if (next != Keyword::CloseBracket && (next != Keyword::Comma || block->IsMap()))
            return fail(Error::ArraySyntax);
        if (block->IsMap()) {
            if (!RequireString(ctx, subscript)) return nullptr;
            place.key = TextOf(ctx, subscript);
        } else {
            if (!ConvertToInt(ctx, subscript, true)) return fail(Error::SubscriptNotNumeric);
            if (subscript.integer < 0 || subscript.integer >= block->dims[count])
                return fail(Error::SubscriptOutOfBounds);
            place.subscripts[count] = subscript.integer;
        }
    } while (++count < block->dimensionCount && ctx.token().code == Keyword::Comma);
    if (count != block->dimensionCount || ctx.token().code == Keyword::Comma) return fail(Error::WrongSubscriptCount);
    Value* element = place.Cell();
    return element ? element : fail(Error::SubscriptOutOfBounds);
}

bool ExpectOpenParenthesis(Context& ctx) {
    const Token& name = ctx.token();
    if (!get_token(ctx)) return false;
    if (ctx.token().code == Keyword::OpenParen) return true;
    AppendErrorInfo(ctx, name.text + ' ' + LoadMyString(Msg::HintNoOpenParenthesis));
    return ctx.Fail(Error::OpeningParenthesisMissing);
}

bool ExpectCloseParenthesis(Context& ctx) {
    return ctx.token().code == Keyword::CloseParen ||
           FailWithHint(ctx, Error::WrongArgumentCount, Msg::HintMissingParenthesis);
}

}  // namespace tav
