// Binding a hosted control's events to its dialog's procedure. The control's object record owns the sink; the
// sink sends each bound event to the dialog with the control as the procedure names it.
#include <optional>

#include "com/control/control_events.h"
#include "com/control/host.h"
#include "com/events/sink.h"
#include "engine/conversions.h"

namespace tav {
namespace {

std::optional<Bstr> EventNameOf(Context& ctx, const Value& name) {
    const auto wide = ValueText<wchar_t>(ctx, name);
    if (!wide) return ctx.FailUnlessFailed(Error::NotConvertibleToWide), std::nullopt;
    BSTR made = SysAllocStringLen(wide->data(), static_cast<UINT>(wide->size()));
    if (!made) return ctx.Fail(Error::ComOutOfMemory), std::nullopt;
    return std::optional<Bstr>(std::in_place, made);
}

}  // namespace

bool ComAddControlEvent(Context& ctx, HWND dialog, HWND controlWindow, const Value* control, const Value& eventName,
                        std::string_view procedure, int32_t identifier) {
    const auto name = EventNameOf(ctx, eventName);
    if (!name) return false;
    CComHost* host = HostOfWindow(controlWindow);
    if (!host) return ctx.Fail(Error::ComNoEvents);
    if (!host->GetControlObject(ctx)) return false;
    CComObjectAg& record = *host->controlObject;
    // An existing sink is kept even while it is not advised: it holds the bindings made so far.
    if (!record.HasSink() && !CComSink::Build(ctx, record)) return false;
    const DialogBinding binding{dialog, control, identifier, controlWindow};
    static_cast<CComSink*>(record.sink)->AddEvent(ctx, name->get(), procedure, &binding);
    return !ctx.Failed();
}

bool ComRemoveControlEvent(Context& ctx, HWND controlWindow, const Value& eventName) {
    const auto name = EventNameOf(ctx, eventName);
    if (!name) return false;
    CComHost* host = HostOfWindow(controlWindow);
    const bool bound = host && host->controlObject && host->controlObject->HasSink();
    if (name->size() == 0 || !bound) return ctx.Fail(Error::ComEventNotFound);
    static_cast<CComSink*>(host->controlObject->sink)->RemoveEvent(ctx, name->get());
    return !ctx.Failed();
}

}  // namespace tav
