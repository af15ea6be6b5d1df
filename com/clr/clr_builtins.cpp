// The built-ins by which scripts use .NET: choosing the runtime and loading assemblies, creating instances (or a
// handle on a class for its static members), and tagging a value with a .NET type.
#include "com/clr/runtime.h"
#include "com/com_state.h"
#include "com/object_record.h"
#include "com/variant_bridge.h"
#include "engine/builtin.h"
#include "engine/conversions.h"

namespace tav {
namespace {

// An IDispatch becomes an object handle; any other VARIANT stays a plain one. The VARIANT is used up.
bool VariantResult(Call& call, VARIANT& variant) {
    if (variant.vt != VT_DISPATCH) {
        SetInt(call.ctx, call.result, 0);
        call.result.variant = variant;
        call.result.flags = VF_VARIANT;
        return true;
    }
    const ComPtr<IDispatch> dispatch(variant.pdispVal);
    CDispBuilder builder(dispatch.get(), true);
    return MakeObjectResult(call.ctx, builder, call.result);
}

CDotNet* ContextDotNet(Context& ctx) {
    if (!InitOle(ctx)) return nullptr;
    CDotNet* host = GetContextDotNet(ctx);
    if (!host) ctx.Fail(Error::OleInitiateFailed);
    return host;
}

bool ObjectClrOption(Call& call) {
    CDotNet* host = ContextDotNet(call.ctx);
    if (!host) return false;
    const auto value = ValueText<wchar_t>(call.ctx, call.Arg(2));
    if (!value) return call.ctx.FailUnlessFailed(Error::NotConvertibleToWide);
    const CWStr option = call.Wide(1);
    bool applied = false;
    if (EqualsNoCase(option, L"version")) {
        applied = host->SetVersion(*value);
    } else if (EqualsNoCase(option, L"appbase")) {
        applied = host->SetAppBase(*value);
    } else if (EqualsNoCase(option, L"use")) {
        applied = host->Initialize() && host->LoadAssembly(*value);
    } else if (EqualsNoCase(option, L"useany")) {
        applied = host->Initialize() && host->LoadAssemblyAny(*value);
    } else {
        return call.Fail(Error::ClrUnknownOption);
    }
    return applied && call.Return(1);
}

bool ObjectClrNew(Call& call) {
    std::array<const Value*, kMaxArguments> arguments;
    for (int i = 2; i <= call.count(); ++i) arguments[i - 2] = &call.Arg(i);
    CDotNet* host = ContextDotNet(call.ctx);
    ComPtr<IDispatch> holder;
    const std::span<const Value* const> values(arguments.data(), std::max(call.count() - 1, 0));
    if (!host || !host->Initialize() || !host->CreateClassInstance(call.Wide(1), values, holder)) {
        return false;
    }
    VARIANT object;
    object.vt = VT_DISPATCH;
    object.pdispVal = holder.release();
    return VariantResult(call, object);
}

bool ObjectClrType(Call& call) {
    if (!InitOle(call.ctx)) return false;
    ScopedVariant value;
    if (!ScriptValueToVariant(call.ctx, call.Arg(2), VT_EMPTY, value)) return false;
    CDotNet* host = ContextDotNet(call.ctx);
    VARIANT cast;
    if (!host || !host->CreateCastObject(call.Wide(1), value, cast)) return false;
    return VariantResult(call, cast);
}

}  // namespace

extern const BuiltinTable kClrBuiltins = {
    {Keyword::ObjectClrNew, ObjectClrNew},
    {Keyword::ObjectClrOption, ObjectClrOption},
    {Keyword::ObjectClrType, ObjectClrType},
};

}  // namespace tav
