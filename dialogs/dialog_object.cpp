// DialogObject: the requests on a dialog's COMCONTROLs. Their events, objects and pictures belong to the control
// host, which this build does not have: a COMCONTROL is never made, so every request that names a control finds
// none of that kind.
#include "dialogs/live_requests.h"
#include "dialogs/template.h"

namespace tav {

void ProcessDialogObject(DialogRecord& dialog, HWND, const ControlRequestRecord& request, ObjectRequestRecord& object) {
    Context& ctx = dialog.ctx;
    SetInt(ctx, *object.result, 0);
    const auto what = static_cast<ObjectRequest>(request.request);
    if (request.request < 1 || request.request > 4) {
        DialogFail(ctx, Error::DialogBadRequest, {}, Format("--> %d", request.request));
        return;
    }
    auto missingArgument = [&] {
        AppendErrorInfo(ctx, LoadMyString(Msg::HintMissingParenthesis));
        DialogFail(ctx, Error::WrongArgumentCount);
    };
    if (what == ObjectRequest::GetPicture) {
        if (!object.argument4) return missingArgument();
        DialogFail(ctx, Error::FunctionNotDefined);
        return;
    }
    int index = 0;
    ControlRecord* control = FindDialogControl(ctx, dialog, *request.control, index, request.controlArgument);
    if (!control) return;
    if (control->kind != ControlKind::ComControl) {
        DialogFail(ctx, Error::DialogRequestUnsupported, {},
                   dialog.Is61() ? std::to_string(control->number) : control->name);
        return;
    }
    if (what == ObjectRequest::AddEvent && (!object.argument4 || !object.argument5)) return missingArgument();
    if (what == ObjectRequest::RemoveEvent && !object.argument4) return missingArgument();
    DialogFail(ctx, Error::FunctionNotDefined);
}

}  // namespace tav
