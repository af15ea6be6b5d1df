// Assignments: to a variable, to an element or key (making and growing the array on the way), and through a pointer.
// The right side can run any script code, so the target is named by row or subscripts and found again afterwards.
#include "engine/conversions.h"
#include "engine/error_handling.h"
#include "engine/evaluator.h"
#include "engine/operators.h"
#include "engine/upcalls.h"
#include "engine/var_pointer.h"
#include "engine/variables.h"

namespace tav {
namespace {

Keyword BaseOperator(Keyword compound) {
    switch (compound) {
        using enum Keyword;
        case AndAssign: return And;
        case TimesAssign: return Times;
        case PlusAssign: return Plus;
        case MinusAssign: return Minus;
        case DivideAssign: return Divide;
        case ColonAssign: return Colon;
        case ShiftLeftAssign: return ShiftLeft;
        case ShiftRightAssign: return ShiftRight;
        case XorAssign: return Xor;
        case ModAssign: return Mod;
        case OrAssign: return Or;
        default: return None;
    }
}

// The current token names the variable that holds the pointer, or an array of pointers.
std::optional<VarRef> ReadPointerTarget(Context& ctx) {
    const uint16_t row = find_var(ctx, ctx.token().text, false);
    const Value* pointer = row == kNoVariable ? nullptr : &ctx.frames.current->rows[row];
    ElementPlace place;
    if (pointer && pointer->Has(VF_ARRAY) && PeekCharacter(ctx) == '[') {
        if (!get_token(ctx) || !(pointer = ParseSubscripts(ctx, pointer->block, place))) return std::nullopt;
    }
    // A pointer variable that is missing or has no value holds no text, and so no pointer.
    return ResolveVarPointer(ctx, pointer ? TextOf(ctx, *pointer) : CStr(), Error::NotAPointer);
}

class Assignment : Pinned {
public:
    Assignment(Context& ctx, VarRef variable, ValueCell& result, bool keepValue)
        : ctx_(ctx), variable_(variable), result_(result), keepValue_(keepValue) {}

    // The cursor stands behind the target's name.
    bool Run(bool toElement) {
        if ((toElement && !AssignElement()) || !get_token(ctx_)) return false;
        const Keyword code = ctx_.token().code;
        if (!ctx_.run.statementLevel) return FailWithHint(ctx_, Error::AssignmentNotLegal, Msg::HintUseDoubleEquals);
        if (ctx_.token().kind & KW_DISABLED) return ctx_.Fail(Error::FunctionDisabled);
        // Only now: an assignment refused inside the right side of another must not take its place.
        ctx_.run.current->assignTarget = variable_;

        if (get_token(ctx_) && EvalLogical(ctx_, result_) && code != Keyword::Assign) {
            if (Append(code)) return Finish();
            if (!ctx_.Failed()) Combine(code);
        }
        if (!ctx_.Failed() && ExpectEnd(ctx_)) return Store();
        return Recover();
    }

private:
    // Null, with an error, when the element is gone.
    Value* Target() {
        Value* target = element_.block ? element_.Cell() : &RowOf(ctx_, variable_);
        if (!target) ctx_.FailUnlessFailed(Error::SubscriptOutOfBounds);
        return target;
    }

    bool Append(Keyword code) {
        Value* target = code == Keyword::ColonAssign && ctx_.token().type == TC_END ? Target() : nullptr;
        return target && AppendInPlace(ctx_, *target, result_);
    }

    bool Combine(Keyword code) {
        const Value* target = Target();
        if (!target) return false;
        if (target->flags == 0) return ctx_.Fail(Error::ElementUninitialized);
        if (target->flags == VF_UNSET) {
            return element_.block ? ctx_.Fail(Error::UninitializedVariable)
                                  : ReportUninitialized(ctx_, RowOf(ctx_, variable_).name);
        }
        return ApplyCompoundAssign(ctx_, code, *target, result_);
    }

    bool Store() {
        Value* target = Target();
        if (!target) return false;
        if (element_.block && result_.Has(VF_ARRAY)) {
            SetInt(ctx_, *target, 0);
            return ctx_.Fail(Error::EmbeddedArray);
        }
        return StoreValue(ctx_, result_, *target) && Finish();
    }

    bool Finish() {
        if (!element_.block) ctx_.frames.all[variable_.frame].lastAssignedRow = variable_.row;
        if (!keepValue_ && !ctx_.debug.IsWatching()) return true;
        const Value* target = Target();
        return target && ReadValue(ctx_, *target, result_);
    }

    // A failed assignment leaves its target 0, unless a handler function supplies a value.
    [[gnu::noinline]] bool Recover() {
        const Error error = ctx_.error.number;
        Value* target = Target();
        if (!target) return false;
        if (result_.flags == VF_ARRAY && target->Has(VF_ARRAY) && target->block == result_.block) return false;
        SetInt(ctx_, *target, 0);
        ctx_.Fail(error);  // releasing an object may have run script code
        if (error == Error::ExpressionContinues || !AskHandlerForValue(ctx_, result_) || !Store()) return false;
        ctx_.error.detail = Number(error);
        return ctx_.Fail(Error::Handled);
    }

    // Reads the subscripts and sees to it that the element exists.
    bool AssignElement() {
        const VarEntry& row = RowOf(ctx_, variable_);
        if (row.Has(VF_ARRAY)) {
            if (!row.block || row.block->dimensionCount == 0) return ctx_.Fail(Error::ArrayEmpty);
            element_.block = ArrayRef(row.block);
        }
        char name[sizeof row.name];
        memcpy(name, row.name, sizeof name);
        int count = 0;
        bool keyed = false;
        if (!get_token(ctx_) || !CheckStack(ctx_)) return false;
        do {
            if (!ReadSubscript(count, keyed)) return false;
        } while (++count < kMaxDimensions && ctx_.token().code == Keyword::Comma);
        if (ctx_.token().code != Keyword::CloseBracket) return ctx_.Fail(Error::ArraySyntax);
        // A subscript may have dropped the variable, which is not yet protected as the target.
        if (row.flags == 0 || memcmp(name, row.name, sizeof name) != 0) return ctx_.Fail(Error::SubscriptOutOfBounds);

        if (!element_.block && !CreateBlock(count, keyed)) return false;
        ArrayBlock& block = *element_.block;
        if (count != block.dimensionCount) return ctx_.Fail(Error::WrongSubscriptCount);
        if (block.IsMap()) return block.map->FindOrAdd(element_.key);
        const Dimensions sizes = SizesToHold(block.dims, count);
        if (sizes == block.dims) return true;
        block.flags |= ArrayBlock::kGrowable;
        return ResizeArray(ctx_, block, sizes);
    }

    bool ReadSubscript(int index, bool& keyed) {
        ScopedCell subscript(ctx_);
        if (!EvalNext(ctx_, subscript)) return false;
        const bool last = ctx_.token().code == Keyword::CloseBracket;
        if (!last && ctx_.token().code != Keyword::Comma) return ctx_.Fail(Error::ArraySyntax);

        const bool only = last && index == 0;
        const bool inMap = element_.block && element_.block->IsMap();
        if (!(inMap && only) && ConvertToInt(ctx_, subscript, true)) {
            element_.subscripts[index] = subscript.integer;
            return inMap || subscript.integer >= 0 || ctx_.Fail(Error::SubscriptOutOfBounds);
        }
        if (!only || (element_.block && !inMap))
            return ctx_.Fail(inMap ? Error::ArraySyntax : Error::SubscriptNotNumeric);
        if (!RequireString(ctx_, subscript)) return false;
        element_.key = TextOf(ctx_, subscript);
        keyed = true;
        return true;
    }

    Dimensions SizesToHold(Dimensions sizes, int count) const {
        for (int d = 0; d < count; ++d)
            sizes[d] = std::max(sizes[d], std::min(element_.subscripts[d], INT32_MAX - 1) + 1);
        return sizes;
    }

    bool CreateBlock(int count, bool keyed) {
        element_.block =
            keyed ? CreateMyMap(ctx_, ctx_.options.mapBucketCount) : CreateMyArray(ctx_, SizesToHold({}, count), true);
        if (element_.block) SetArray(ctx_, RowOf(ctx_, variable_), element_.block);
        return bool(element_.block);
    }

    Context& ctx_;
    const VarRef variable_;
    ValueCell& result_;
    const bool keepValue_;
    ElementPlace element_;
};

// Nothing when what follows the variable is no assignment to it.
std::optional<bool> TryAssignment(Context& ctx, VarRef variable, Token::Sequel sequel, ValueCell& result,
                                  bool keepValue) {
    const bool toElement = sequel == Token::Sequel::ElementAssignment;
    if (const VarEntry& row = RowOf(ctx, variable); toElement) {
        if (row.IsSafeArray() && ctx.run.statementLevel) return ComSafeArrayAssign(ctx, variable, result);
        if (!row.Has(VF_ARRAY | VF_UNSET)) return std::nullopt;
    }
    if (sequel == Token::Sequel::Other) return std::nullopt;
    return Assignment(ctx, variable, result, keepValue).Run(toElement);
}

bool AssignOrEvaluate(Context& ctx, ValueCell& result, bool keepValue) {
    if (const Token& token = ctx.token(); token.sequel != Token::Sequel::Other) {
        if (const auto done = TryAssignment(ctx, TokenVariable(ctx), token.sequel, result, keepValue)) return *done;
    }
    return EvalLogical(ctx, result);
}

bool AssignViaPointer(Context& ctx, ValueCell& result, bool keepValue) {
    const TokenCursor name = ctx.tokens;
    const auto target = ReadPointerTarget(ctx);
    if (!target) return false;
    if (const auto done = TryAssignment(ctx, *target, SequelAt(ctx.tokens.prog), result, keepValue)) return *done;
    ctx.tokens = name;
    putback(ctx);
    return get_token(ctx) && EvalLogical(ctx, result);
}

}  // namespace

bool ProcessSubExpression(Context& ctx, ValueCell& result) {
    Restore level(ctx.run.statementLevel, false);
    return AssignOrEvaluate(ctx, result, true);
}

bool ProcessAssignment(Context& ctx, ValueCell& result, bool viaPointer, bool keepValue) {
    Restore level(ctx.run.statementLevel, true);
    return viaPointer && ctx.token().type == TC_VARIABLE ? AssignViaPointer(ctx, result, keepValue)
                                                         : AssignOrEvaluate(ctx, result, keepValue);
}

bool IsCompoundAssignOp(Keyword code) { return BaseOperator(code) != Keyword::None; }

bool ApplyCompoundAssign(Context& ctx, Keyword code, const Value& current, ValueCell& result) {
    ScopedCell combined(ctx);
    if (!ReadValue(ctx, current, combined) || !ApplyBinaryOp(ctx, BaseOperator(code), combined, result)) return false;
    MoveValue(ctx, combined, result);
    result.ForgetOrigin();
    return true;
}

}  // namespace tav
