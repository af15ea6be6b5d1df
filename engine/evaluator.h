// Evaluates expressions straight from the tokens. Each function starts at the current token and leaves the first
// token that it did not use as the current one. False means that an error is pending.
#pragma once

#include "engine/array_block.h"
#include "engine/tokenizer.h"

namespace tav {

bool EvalLogical(Context& ctx, ValueCell& result);

// An expression in a place where an assignment is refused: an argument, a subscript, a condition.
bool ProcessSubExpression(Context& ctx, ValueCell& result);

// Reads the next token, then an expression that starts with it.
inline bool EvalNext(Context& ctx, ValueCell& result) { return get_token(ctx) && ProcessSubExpression(ctx, result); }

// An assignment or an expression. With `viaPointer` a '*' stood before the current token, which was read as a
// probe. An assignment leaves its value in `result` only with `keepValue`, or while someone is watching.
bool ProcessAssignment(Context& ctx, ValueCell& result, bool viaPointer, bool keepValue = false);

// An element by its subscripts or key. Unlike a pointer to its cell, this outlasts any script code.
struct ElementPlace {
    ArrayRef block;
    Dimensions subscripts{};
    std::string key;

    // Null when the element is gone, or no one else holds the block any more.
    Value* Cell() const;
};

// The current token is the '['; it is left on the ']'. Gives the element's cell, null on failure.
Value* ParseSubscripts(Context& ctx, ArrayBlock* block, ElementPlace& place);

// Reads the variable's value, or its element when the current token is a '[' and the variable can have one.
bool ReadVariable(Context& ctx, VarRef variable, ValueCell& result);

bool IsCompoundAssignOp(Keyword code);
// `result` holds the right side, and becomes `current` combined with it.
bool ApplyCompoundAssign(Context& ctx, Keyword code, const Value& current, ValueCell& result);

// Fails, with the hint, unless the statement ends at the current token.
inline bool ExpectEnd(Context& ctx, Msg hint = Msg::HintExtraCharacters) {
    return ctx.token().type == TC_END || FailWithHint(ctx, Error::ExpressionContinues, hint);
}

// The current token is a function's name; reads the '(' behind it.
bool ExpectOpenParenthesis(Context& ctx);
// The current token must be the ')' that ends an argument list; it stays the current one.
bool ExpectCloseParenthesis(Context& ctx);

// The keywords whose arguments are names of variables: Drop, IsDefined, PtrGlobal...
bool EvalNameKeyword(Context& ctx, ValueCell& result);

}  // namespace tav
