// DialogObject: the requests on a dialog's COMCONTROLs, carried out by the control host: binding a control's
// events to the dialog's procedure, the control as an object, and a picture file as an object.
#include "com/control/control_events.h"
#include "com/control/host.h"
#include "dialogs/live_requests.h"
#include "dialogs/template.h"

namespace tav {
namespace {

// The host's own errors keep their number; LastError tells the dialog's side of them.
void RecordHostError(Context& ctx) {
    if (ctx.Failed()) DialogError(ctx, ctx.error.number);
}

}  // namespace

void ProcessDialogObject(DialogRecord& dialog, HWND window, const ControlRequestRecord& request,
                         ObjectRequestRecord& object) {
    Context& ctx = dialog.ctx;
    SetInt(ctx, *object.result, 0);
    const auto what = static_cast<ObjectRequest>(request.request);
    auto missingArgument = [&] {
        AppendErrorInfo(ctx, LoadMyString(Msg::HintMissingParenthesis));
        DialogFail(ctx, Error::WrongArgumentCount);
    };
    if (what == ObjectRequest::GetPicture) {
        if (!object.argument4) return missingArgument();
        ComLoadPicture(ctx, *object.argument4, *object.result);
        return RecordHostError(ctx);
    }
    int index = 0;
    ControlRecord* control = FindDialogControl(ctx, dialog, *request.control, index, request.controlArgument);
    if (!control) return;
    if (control->kind != ControlKind::ComControl) {
        DialogFail(ctx, Error::DialogRequestUnsupported, {}, UnsupportedDetail(dialog, *control));
        return;
    }
    switch (what) {
        case ObjectRequest::AddEvent:
            if (!object.argument4 || !object.argument5) return missingArgument();
            ComAddControlEvent(ctx, window, control->window, request.control, *object.argument4, dialog.procedure,
                               object.argument5->integer);
            break;
        case ObjectRequest::RemoveEvent:
            if (!object.argument4) return missingArgument();
            ComRemoveControlEvent(ctx, control->window, *object.argument4);
            break;
        case ObjectRequest::GetObject:
            ComGetControlObject(ctx, control->window, *object.result);
            return RecordHostError(ctx);
        case ObjectRequest::GetPicture: break;
        default:
            // The control is looked up and its kind checked first, whatever the request.
            DialogFail(ctx, Error::DialogBadRequest, {}, Format("--> %d", request.request));
            return;
    }
    if (ctx.Failed()) return RecordHostError(ctx);
    SetInt(ctx, *object.result, 1);
}

}  // namespace tav
