// ObjectEventAdd and ObjectEventRemove: binding an object's events to user-defined functions.
#include "com/com_errors.h"
#include "com/events/sink.h"
#include "com/variant_bridge.h"
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/variables.h"

namespace tav {
namespace {

// A name argument that the keyword row leaves unconverted.
std::optional<std::string> NameArgument(Call& call, int n) {
    ValueCell& cell = call.Arg(n);
    if (!cell.Has(VF_STRING) && !ConvertToString(call.ctx, cell)) return std::nullopt;
    return std::string(TextOf(call.ctx, cell));
}

std::optional<Bstr> EventName(Context& ctx, std::string_view name) {
    auto wide = TryWiden(name, ctx.options.codePage);
    BSTR made = wide ? SysAllocStringLen(wide->data(), static_cast<UINT>(wide->size())) : nullptr;
    if (!made) {
        ctx.Fail(Error::ComNoMemory);
        return std::nullopt;
    }
    return std::optional<Bstr>(std::in_place, made);
}

bool ObjectEventAdd(Call& call) {
    Context& ctx = call.ctx;
    VarEntry* variable = call.Arg(1).IsFromVariable() ? OriginOf(ctx, call.Arg(1)) : nullptr;
    if (!variable) return call.Fail(Error::EventObjectNotVariable);
    if (!IsObjectHandle(*variable)) {
        // The variable keeps the handle, so that the sink lives as long as the variable holds the object.
        if (!variable->Has(VF_VARIANT)) return call.Fail(Error::NotAnObject);
        CResultVar object(ctx);
        if (!CopyValue(ctx, *variable, object.value) || !object.ToObjectHandle()) {
            return ctx.FailUnlessFailed(Error::NotAnObject);
        }
        FreeValue(ctx, *variable);
        static_cast<Value&>(*variable) = object.value;
        object.value.flags = 0;
    }
    const std::string event(call.Str(2));
    const auto function = NameArgument(call, 3);
    if (!function) return false;
    if (event.empty()) return call.Fail(Error::ComEventNotFound);
    if (function->empty()) return call.Fail(Error::UserFunctionNotFound);

    CComObjectAg* record = RecordOf(*variable);
    if (!record || !record->HasDispatch()) return call.Fail(Error::NotAnObject);
    if (!record->sink && !CComSink::Build(ctx, *record)) return false;
    const auto name = EventName(ctx, event);
    if (!name) return false;
    return static_cast<CComSink*>(record->sink)->AddEvent(ctx, name->get(), *function) && call.Return(1);
}

bool ObjectEventRemove(Call& call) {
    Context& ctx = call.ctx;
    const auto event = NameArgument(call, 2);
    if (!event) return false;
    if (event->empty()) return call.Fail(Error::ComEventNotFound);
    const ValueCell& object = call.Arg(1);
    CComObjectAg* record = IsObjectHandle(object) ? RecordOf(object) : nullptr;
    if (!record || !record->HasDispatch()) return call.Fail(Error::NotAnObject);
    if (!record->sink) return call.Return(0);
    const auto name = EventName(ctx, *event);
    if (!name) return false;
    return static_cast<CComSink*>(record->sink)->RemoveEvent(ctx, name->get()) && call.Return(1);
}

}  // namespace

extern const BuiltinTable kEventBuiltins = {
    {Keyword::ObjectEventAdd, ObjectEventAdd},
    {Keyword::ObjectEventRemove, ObjectEventRemove},
};

}  // namespace tav
