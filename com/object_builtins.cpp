// The built-ins that make, bind, type and close objects.
#include "com/com_errors.h"
#include "com/com_state.h"
#include "com/object_record.h"
#include "com/variant_bridge.h"
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/evaluator.h"

namespace tav {
namespace {

bool Create(Call& call, const wchar_t* name, const wchar_t* machine) {
    CDispBuilder builder(CDispBuilder::Mode::Create, name, machine);
    return MakeObjectResult(call.ctx, builder, call.result);
}

bool Bind(Call& call, const wchar_t* name, const wchar_t* className) {
    CDispBuilder builder(CDispBuilder::Mode::Bind, name, className);
    return MakeObjectResult(call.ctx, builder, call.result);
}

bool ObjectCreate(Call& call) {
    if (!InitOle(call.ctx)) return false;
    const CWStr machine = call.Wide(2);
    return Create(call, call.Wide(1).c_str(), machine.empty() ? nullptr : machine.c_str());
}

bool IsToken(const Context& ctx, Keyword code) { return ctx.token().type == TC_NAME && ctx.token().code == code; }

// ObjectGet's list: up to two texts, either of which may be left empty. The current token is the '(' and is left
// on the ')'.
bool ReadNameArguments(Context& ctx, std::array<std::optional<std::wstring>, 2>& names) {
    if (!get_token(ctx)) return false;
    for (size_t n = 0; !IsToken(ctx, Keyword::CloseParen);) {
        if (!IsToken(ctx, Keyword::Comma)) {
            ScopedCell argument(ctx);
            if (!ProcessSubExpression(ctx, argument)) return false;
            if (!ConvertToWide(ctx, argument)) return ctx.FailUnlessFailed(Error::NotConvertibleToString);
            names[n] = std::wstring(TextOf<wchar_t>(ctx, argument));
        }
        if (IsToken(ctx, Keyword::CloseParen)) break;
        if (!IsToken(ctx, Keyword::Comma)) return ctx.Fail(Error::IllegalDelimiter);
        if (++n == names.size()) return ctx.Fail(Error::WrongArgumentCount);
        if (!get_token(ctx)) return false;
    }
    return true;
}

bool ObjectGet(Call& call) {
    std::array<std::optional<std::wstring>, 2> names;
    if (!ReadNameArguments(call.ctx, names) || !InitOle(call.ctx)) return false;
    const auto pointer = [](const std::optional<std::wstring>& name) { return name ? name->c_str() : nullptr; };
    return Bind(call, pointer(names[0]), pointer(names[1]));
}

std::optional<std::wstring> WideName(Call& call) {
    auto name = TryWiden(call.Str(1), call.ctx.options.codePage);
    if (!name) call.Fail(Error::ComNoMemory);
    return name;
}

bool ObjectOpen(Call& call) {
    const auto name = WideName(call);
    if (!name || !InitOle(call.ctx)) return false;
    if (IsMonikerName(call.Str(1))) return Bind(call, name->c_str(), nullptr);
    return Create(call, name->c_str(), nullptr);
}

bool ObjectAccess(Call& call) {
    const auto name = WideName(call);
    if (!name || !InitOle(call.ctx)) return false;
    const bool moniker = IsMonikerName(call.Str(1));
    if (moniker ? Bind(call, name->c_str(), nullptr) : Bind(call, nullptr, name->c_str())) return true;
    if (call.Int(2) == 0) return false;
    call.ctx.ClearError();
    return Create(call, moniker ? nullptr : name->c_str(), nullptr);
}

bool HoldsInterface(const Value& value) {
    if (!value.Has(VF_VARIANT)) return false;
    if (value.Has(VF_OBJECT)) return true;
    const VARTYPE base = value.variant.vt & ~VT_BYREF;
    return base == VT_DISPATCH || base == VT_UNKNOWN;
}

// The variable or element keeps only its integer form.
void CloseHeld(Context& ctx, Value& held) {
    ClearValueVariant(held);
    if (held.Has(VF_STRING)) VFree(ctx, held.text);
    if (held.Has(VF_WIDE)) VFree(ctx, held.wide);
    held.text = held.wide = 0;
    held.flags = VF_INT;
}

bool ObjectClose(Call& call) {
    Context& ctx = call.ctx;
    const ValueCell& given = call.Arg(1);
    const bool element = given.varIndex == kArrayElement;
    if ((!element && !given.IsFromVariable()) || !HoldsInterface(given)) {
        return call.Fail(Error::OleTerminateNotAnObject);
    }
    if (element) {
        if (given.sourceElement && !ProbeRead(given.sourceElement, sizeof(Value))) CloseHeld(ctx, *given.sourceElement);
        return call.Return(1);
    }
    if (given.varFrame >= kMaxFrames) return call.Fail(Error::PointerAccessFailed);
    VarFrame& frame = ctx.frames.all[given.varFrame];
    if ((given.varFrame != 0 && !frame.live) || given.varIndex >= frame.rowsInUse) {
        return call.Fail(Error::PointerAccessFailed);
    }
    VarEntry& row = frame.rows[given.varIndex];
    if (HoldsInterface(row)) CloseHeld(ctx, row);
    return call.Return(1);
}

// ObjectType's value. A decimal written as a number literal keeps all its digits.
bool ReadTypedValue(Context& ctx, VARTYPE type, ValueCell& value) {
    const Token& token = ctx.token();
    if (type == VT_DECIMAL && (token.type == TC_INTEGER || token.type == TC_FLOAT) && PeekCharacter(ctx) == ')') {
        const std::string digits = token.text;
        return SetText(ctx, value, digits) && get_token(ctx);
    }
    return ProcessSubExpression(ctx, value);
}

bool ObjectType(Call& call) {
    Context& ctx = call.ctx;
    ScopedCell names(ctx);
    if (!get_token(ctx)) return false;
    // A first argument left empty has no text to name a type with.
    if (IsToken(ctx, Keyword::Comma) || IsToken(ctx, Keyword::CloseParen)) {
        return ctx.Fail(Error::NotConvertibleToString);
    }
    if (!ProcessSubExpression(ctx, names)) return false;
    if (!IsToken(ctx, Keyword::Comma) && !IsToken(ctx, Keyword::CloseParen)) return ctx.Fail(Error::IllegalDelimiter);
    const bool valueGiven = IsToken(ctx, Keyword::Comma) && get_token(ctx) && !IsToken(ctx, Keyword::CloseParen);
    if (ctx.Failed()) return false;
    if (IsToken(ctx, Keyword::Comma)) return ctx.Fail(Error::WrongArgumentCount);
    if (!ConvertToString(ctx, names)) return ctx.FailUnlessFailed(Error::NotConvertibleToString);
    const VARTYPE type = ParseVarTypeNames(TextOf(ctx, names));
    if (type == kNoVarType) return ctx.Fail(Error::ObjectTypeUnsupported);
    // A value left out converts to no type.
    if (!valueGiven) return ctx.Fail(Error::ObjectTypeBadValue);
    ScopedCell given(ctx);
    if (!ReadTypedValue(ctx, type, given)) return false;
    if (!IsToken(ctx, Keyword::CloseParen)) {
        return ctx.Fail(IsToken(ctx, Keyword::Comma) ? Error::WrongArgumentCount : Error::IllegalDelimiter);
    }
    given.ForgetOrigin();

    CResultVar value(ctx);
    if (type == VT_DISPATCH || type == VT_UNKNOWN) {
        ScopedCell probe(ctx);
        if (ReadValue(ctx, given, probe) && ConvertToInt(ctx, probe, false) && probe.integer == 0) {
            value.value.variant.vt = type;
            value.value.flags = VF_VARIANT;
            value.CopyOut(call.result);
            return true;
        }
        ctx.ClearError();
    }
    value.SetValue(given);
    if (!value.ToVariant(type)) {
        if (ctx.Failed() && ctx.error.number != Error::ComTypeMismatch) return false;
        return ctx.Fail(Error::ObjectTypeBadValue);
    }
    const VARTYPE made = value.value.Has(VF_VARIANT) ? value.value.variant.vt : VARTYPE{VT_EMPTY};
    if ((type & VT_ARRAY) ? !(made & type) : made != type) return ctx.Fail(Error::ObjectTypeBadValue);
    value.CopyOut(call.result);
    return true;
}

}  // namespace

extern const BuiltinTable kObjectBuiltins = {
    {Keyword::ObjectCreate, ObjectCreate}, {Keyword::CreateObject, ObjectCreate}, {Keyword::ObjectGet, ObjectGet},
    {Keyword::GetObject, ObjectGet},       {Keyword::ObjectOpen, ObjectOpen},     {Keyword::ObjectAccess, ObjectAccess},
    {Keyword::ObjectClose, ObjectClose},   {Keyword::ObjectType, ObjectType},
};

}  // namespace tav
