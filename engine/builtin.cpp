#include "engine/builtin.h"

#include "engine/conversions.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

struct Registration {
    BuiltinHandler handler;
    Reach reach;
};

std::array<Registration, NKEYTOKENS> g_builtins;

bool FollowsWidth(ArgumentType type) { return type == AT_TEXT || (type == AT_NTTEXT && g_system.osNtFamily); }

bool ConvertArgument(Call& call, int number) {
    Context& ctx = call.ctx;
    ValueCell& cell = call.Arg(number);
    switch (const ArgumentType type = TypeOfArgument(call.argTypes, number)) {
        case AT_ANY: return true;
        case AT_STRING: return RequireString(ctx, cell);
        case AT_WIDE: return RequireWide(ctx, cell);
        case AT_TEXT:
        case AT_NTTEXT: return call.anyWide && FollowsWidth(type) ? RequireWide(ctx, cell) : RequireString(ctx, cell);
        case AT_SYSTEXT: return g_system.osNtFamily ? RequireWide(ctx, cell) : RequireString(ctx, cell);
        case AT_FLOAT: return RequireFloat(ctx, cell);
        case AT_ARRAY:
            if (cell.IsSafeArray() && !ComVariantToType(ctx, VF_ARRAY, cell) && ctx.Failed()) return false;
            if (!cell.Has(VF_ARRAY)) return ctx.Fail(Error::NotAnArray);
            return cell.block || ctx.Fail(Error::ArrayAccess);
        case AT_VARIANT:
            return cell.Has(VF_VARIANT) || ComValueToVariant(ctx, cell) || ctx.Fail(Error::NotConvertibleToVariant);
        default: return cell.Has(VF_INT) || ConvertIntArgument(ctx, cell, number);
    }
}

bool ConvertArguments(Call& call) {
    for (int n = 1; n <= call.count(); ++n) {
        const ValueCell& cell = call.Arg(n);
        if ((cell.Has(VF_WIDE) || ComIsBstrVariant(cell)) && FollowsWidth(TypeOfArgument(call.argTypes, n))) {
            call.anyWide = true;
        }
    }
    for (int n = 1; n <= call.count(); ++n) {
        if (!ConvertArgument(call, n)) return false;
    }
    return true;
}

}  // namespace

void RegisterBuiltins(const BuiltinTable& table, Reach reach) {
    for (const BuiltinRow& row : table) g_builtins[Number(row.keyword)] = {row.handler, reach};
}

bool HasHandler(Keyword keyword) { return g_builtins[Number(keyword)].handler != nullptr; }

bool ConvertIntArgument(Context& ctx, Value& argument, int number) {
    if (ConvertToInt(ctx, argument, true) || (ConvertToFloat(ctx, argument) && ConvertToInt(ctx, argument, true))) {
        return true;
    }
    AppendErrorInfo(ctx, LoadMyString(Msg::HintArgumentNotConverted, number));
    return ctx.Fail(Error::NotConvertibleToNumber);
}

bool CallBuiltin(Call& call) {
    Context& ctx = call.ctx;
    const int code = Number(call.keyword);
    const auto [handler, reach] =
        code < NKEYTOKENS ? g_builtins[code] : Registration{CallExtenderFunction, Reach::Outside};
    SetInt(ctx, call.result, 0);
    call.result.ForgetOrigin();
    try {
        if (!ConvertArguments(call)) return false;
        if (!handler) return ctx.Fail(Error::FunctionNotDefined);
        handler(call);
    } catch (const std::exception&) {
        ctx.Fail(Error::NoMemory);
    }
    if (reach == Reach::Outside) ctx.run.pumpDue = true;

    // A number never carries a stale text.
    if (ValueCell& result = call.result; result.Has(VF_STRING) && result.Has(VF_INT | VF_FLOAT)) {
        VFree(ctx, std::exchange(result.text, 0));
        result.flags &= ~VF_STRING;
    }
    return !ctx.Failed();
}

}  // namespace tav
