// The keywords whose arguments are the names of variables, not their values.
#include "engine/evaluator.h"
#include "engine/upcalls.h"
#include "engine/var_pointer.h"
#include "engine/variables.h"

namespace tav {
namespace {

// An item of Drop or of a query: "name" or "*name".
struct Item {
    bool isVariable = false;
    bool badPointer = false;
    std::optional<VarRef> variable;
};

bool ReadItem(Context& ctx, Item& item) {
    const bool viaPointer = PeekCharacter(ctx) == '*';
    if (viaPointer) ctx.tokens.prog = SkipBlanks(ctx.tokens.prog) + 1;
    if (!(viaPointer ? ScanToken(ctx, NameMode::Probe) : get_token(ctx))) return false;
    item.isVariable = ctx.token().type == TC_VARIABLE;
    if (!item.isVariable) return true;
    if (!viaPointer) {
        item.variable = TokenVariable(ctx);
        return true;
    }
    const VarEntry* pointer = FindVariable(ctx, ctx.token().text);
    item.variable = ResolveVarPointer(ctx, pointer ? TextOf(ctx, *pointer) : CStr(), Error::UndefinedVariable);
    item.badPointer = !item.variable && ctx.error.number != Error::UndefinedVariable;
    ctx.ClearError();
    return true;
}

bool DropItem(Context& ctx, VarRef variable) {
    if (IsAssignTarget(ctx, variable)) return true;
    const VarEntry& row = RowOf(ctx, variable);
    if (!row.Has(VF_ARRAY) || PeekCharacter(ctx) != '[') return DropVariable(ctx, variable);
    ElementPlace place;
    ArrayBlock* block = row.block;
    Value* element = get_token(ctx) ? ParseSubscripts(ctx, block, place) : nullptr;
    if (element) ClearValue(ctx, *element);
    return element;
}

bool Drop(Context& ctx, ValueCell& result) {
    do {
        Item item;
        if (!ReadItem(ctx, item)) return false;
        if (!item.isVariable) return ctx.Fail(Error::DropNeedsVariable);
        // A subscript behind anything but an array is an error, and must not cost the variable its value.
        const bool subscriptOnScalar =
            item.variable && !RowOf(ctx, *item.variable).Has(VF_ARRAY) && PeekCharacter(ctx) == '[';
        if ((item.variable && !subscriptOnScalar && !DropItem(ctx, *item.variable)) || !get_token(ctx)) return false;
    } while (ctx.token().code == Keyword::Comma);
    SetInt(ctx, result, 1);
    return true;
}

// The flags and VARIANT type of the variable, or of the element that follows it.
bool Inspect(Context& ctx, VarRef variable, int32_t& flags, VARTYPE& type) {
    const Value* value = &RowOf(ctx, variable);
    ElementPlace place;
    ScopedCell comElement(ctx);
    if (PeekCharacter(ctx) == '[' && value->IsSafeArray()) {
        if (!get_token(ctx) || !ComSafeArrayGet(ctx, variable, comElement)) return false;
        value = &comElement;
    } else if (PeekCharacter(ctx) == '[' && value->Has(VF_ARRAY)) {
        if (!get_token(ctx) || !(value = ParseSubscripts(ctx, value->block, place))) return false;
    }
    flags = value->Has(kValueForms) ? value->flags & 0xFFFF : 0;
    type = value->variant.vt;
    return true;
}

bool Query(Context& ctx, Keyword keyword, ValueCell& result) {
    constexpr int32_t kNotAVariable = -1;
    Item item;
    if (!ReadItem(ctx, item)) return false;
    int32_t flags = !item.isVariable || item.badPointer ? kNotAVariable : 0;
    VARTYPE type = VT_EMPTY;
    if ((item.variable && !Inspect(ctx, *item.variable, flags, type)) || !get_token(ctx)) return false;
    if (keyword == Keyword::ObjectTypeGet) {
        return SetText(ctx, result, flags > 0 && (flags & VF_VARIANT) ? ComVariantTypeName(type) : "");
    }
    SetInt(ctx, result, keyword == Keyword::IsDefined ? std::min(flags, 1) : flags);
    return true;
}

// Reads a name in another frame, where it gets its row.
std::optional<VarRef> ReadNameIn(Context& ctx, VarFrame& frame, Keyword keyword) {
    const auto inFrame = SwitchVarFrame(ctx, frame);
    const NameMode mode = keyword == Keyword::PtrPersistent ? NameMode::Persistent
                          : keyword == Keyword::MakePointer || keyword == Keyword::PtrGlobalDefine ? NameMode::Address
                                                                                                   : NameMode::Create;
    if (!ScanToken(ctx, mode)) {
        if (mode == NameMode::Persistent && ctx.error.number == Error::VariableNameTooLong) {
            FailWithHint(ctx, Error::Pointer, Msg::HintPersistentNameTooLong);
        }
    } else if (ctx.token().type == TC_VARIABLE) {
        return TokenVariable(ctx);
    } else if (keyword == Keyword::MakePointer) {
        ctx.Fail(Error::MakePointerNeedsVariable);
    } else {
        FailWithHint(ctx, Error::Pointer, Msg::HintNotAVariableName);
    }
    return std::nullopt;
}

// The initial value is evaluated on every call, but stored only on the first.
bool InitializePersistent(Context& ctx, VarFrame& frame, const std::string& name, bool isNew) {
    if (ctx.token().code != Keyword::Comma) return ctx.Fail(Error::WrongArgumentCount);
    ScopedCell initial(ctx);
    if (!EvalNext(ctx, initial)) return false;
    const auto inFrame = SwitchVarFrame(ctx, frame);
    return !isNew || StoreVar(ctx, name, initial);
}

bool MakePointer(Context& ctx, Keyword keyword, ValueCell& result) {
    if (keyword == Keyword::PtrGlobalDefine && ctx.frames.current->number != 0) {
        return FailWithHint(ctx, Error::Pointer, Msg::HintGlobalDefineInMainOnly);
    }
    VarFrame& frame = keyword == Keyword::MakePointer ? *ctx.frames.current : ctx.frames.all[0];
    const auto variable = ReadNameIn(ctx, frame, keyword);
    if (!variable) return false;
    VarEntry& row = RowOf(ctx, *variable);
    const std::string name = row.name;
    const bool unset = row.Has(VF_UNSET);
    if (keyword == Keyword::PtrGlobalDefine) row.declaredGlobal = 1;
    const bool global = !unset && (row.declaredGlobal & 1);
    if (keyword == Keyword::PtrGlobal && !global) {
        return FailWithHint(ctx, Error::Pointer, unset ? Msg::HintVariableNotFound : Msg::HintNotGlobal);
    }
    if (!get_token(ctx)) return false;
    if (keyword == Keyword::PtrPersistent && !InitializePersistent(ctx, frame, name, unset)) return false;
    if (keyword != Keyword::PtrGlobalTest) return SetText(ctx, result, FormatVarPointer(frame, name));
    SetInt(ctx, result, global);
    return true;
}

bool EvalInsideParentheses(Context& ctx, Keyword keyword, ValueCell& result) {
    switch (keyword) {
        case Keyword::Drop: return Drop(ctx, result);
        case Keyword::IsDefined:
        case Keyword::VarType:
        case Keyword::ObjectTypeGet: return Query(ctx, keyword, result);
        case Keyword::MakePointer:
        case Keyword::PtrGlobal:
        case Keyword::PtrGlobalDefine:
        case Keyword::PtrGlobalTest:
        case Keyword::PtrPersistent: return MakePointer(ctx, keyword, result);
        default: return ctx.Fail(Error::FunctionNotDefined);
    }
}

}  // namespace

bool EvalNameKeyword(Context& ctx, ValueCell& result) {
    const Keyword keyword = ctx.token().code;
    result.ForgetOrigin();
    return ExpectOpenParenthesis(ctx) && EvalInsideParentheses(ctx, keyword, result) && ExpectCloseParenthesis(ctx) &&
           get_token(ctx);
}

}  // namespace tav
