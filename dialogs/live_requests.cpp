// The built-ins that change and question a running dialog, and the dialog window's side of their messages. A handle
// that is no window (the dialog has ended) answers 0 without an error.
#include <commctrl.h>

#include "dialogs/controls.h"
#include "dialogs/live_requests.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"
#include "engine/builtin.h"
#include "engine/conversions.h"

namespace tav {

bool IsReportMode(const ControlRecord& control) {
    return control.kind == ControlKind::ReportView && control.window &&
           (GetWindowLongW(control.window, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT;
}

ReportViewCall ReportViewOf(DialogRecord& dialog, ControlRecord& control) {
    return {dialog.ctx,        control.window, control.style, control.textColor,
            control.backColor, control.width,  control.name,  control.report};
}

HWND FocusWindowOf(const ControlRecord& control) {
    if (control.kind != ControlKind::Spinner || !control.window) return control.window;
    const auto edit = reinterpret_cast<HWND>(SendMessageW(control.window, UDM_GETBUDDY, 0, 0));
    return edit ? edit : control.window;
}

void InvalidateInDialog(HWND dialogWindow, const ControlRecord& control, bool update) {
    if (!control.window) return;
    RECT area{};
    ControlRectInDialog(dialogWindow, control, area);
    InvalidateRect(dialogWindow, &area, TRUE);
    if (update) UpdateWindow(dialogWindow);
}

std::string ColorAnswer(int32_t color) {
    return Format("%.3d|%.3d|%.3d", GetRValue(color), GetGValue(color), GetBValue(color));
}

std::string UnsupportedDetail(const DialogRecord& dialog, const ControlRecord& control) {
    return dialog.Is61() ? Format("--> %d", control.number) : control.name;
}

void RecordRequestError(Context& ctx, const DialogRecord& dialog, const ControlRecord& control, int32_t request) {
    const Error error = ctx.error.number;
    if (error == Error::DialogBadRequest) DialogError(ctx, error, {}, Format("--> %d", request));
    if (error == Error::DialogRequestUnsupported) DialogError(ctx, error, {}, UnsupportedDetail(dialog, control));
}

namespace {

// The record that a built-in on this thread is sending now. A request carrying any other address was posted or sent
// from elsewhere, and its addresses need not point at a record.
LPARAM g_requestInFlight = 0;

LRESULT SendRequest(HWND window, UINT message, WPARAM wParam, LPARAM record, bool narrow = false) {
    Restore inFlight(g_requestInFlight, record);
    return narrow ? SendMessageA(window, message, wParam, record) : SendMessageW(window, message, wParam, record);
}

}  // namespace

LRESULT OnLiveRequest(DialogRecord& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The records are addresses on the caller's stack: only the built-in that sends them is answered.
    if (!lParam || lParam != g_requestInFlight || InSendMessageEx(nullptr) != ISMEX_NOSEND) return 0;
    switch (message) {
        case DLGM_PROCOPTIONS:
            return ProcessDialogProcOptions(dialog, window, static_cast<int32_t>(wParam),
                                            *reinterpret_cast<ValueCell*>(lParam));
        case DLGM_CONTROLSTATE: {
            auto& reply = *reinterpret_cast<StateReplyRecord*>(lParam);
            const auto* request = reinterpret_cast<const ControlRequestRecord*>(wParam);
            if (reply.size != sizeof reply || !request || request->size != sizeof *request) return 0;
            ProcessDialogControlState(dialog, window, *request, reply);
            return 0;
        }
        case DLGM_CONTROLSET:
        case DLGM_CONTROLGET: {
            const auto* request = reinterpret_cast<const ControlRequestRecord*>(wParam);
            if (!request || request->size != sizeof *request) return 0;
            auto& cell = *reinterpret_cast<ValueCell*>(lParam);
            if (message == DLGM_CONTROLSET) return ProcessDialogControlSet(dialog, window, *request, cell);
            return ProcessDialogControlGet(dialog, window, *request, cell);
        }
        case DLGM_OBJECT: {
            auto& object = *reinterpret_cast<ObjectRequestRecord*>(lParam);
            const auto* request = reinterpret_cast<const ControlRequestRecord*>(wParam);
            if (object.size != sizeof object || !request || request->size != sizeof *request) return 0;
            ProcessDialogObject(dialog, window, *request, object);
            return 0;
        }
        default: return 0;
    }
}

namespace {

// The built-ins reach only a live dialog window, and except DialogObject only on the NT family.
HWND LiveDialog(Call& call, bool anySystem = false) {
    const HWND window = call.HandleAt<HWND>(1);
    if (!IsWindow(window) || (!anySystem && !g_system.osNtFamily)) return nullptr;
    return window;
}

bool DialogProcOptions(Call& call) {
    const HWND window = LiveDialog(call);
    if (!window) return call.Return(0);
    const int32_t option = call.Int(2);
    ValueCell& argument = call.Arg(3);
    const LRESULT answer = SendRequest(window, DLGM_PROCOPTIONS, option, reinterpret_cast<LPARAM>(&argument));
    if (call.ctx.Failed()) return false;
    const bool text = option == kOptionBackground || option == kOptionTitle || option == kOptionControlName ||
                      option == kOptionClientSize;
    if (!text || !answer) return call.Return(static_cast<int32_t>(answer));
    MoveValue(call.ctx, argument, call.result);
    return true;
}

ControlRequestRecord RequestOf(Call& call, const ValueCell* extra) {
    return {sizeof(ControlRequestRecord), 2, &call.Arg(2), call.Int(3), extra};
}

bool DialogControlSet(Call& call) {
    const HWND window = LiveDialog(call);
    if (!window) return call.Return(0);
    const ControlRequestRecord request = RequestOf(call, nullptr);
    const LRESULT answer = SendRequest(window, DLGM_CONTROLSET, reinterpret_cast<WPARAM>(&request),
                                       reinterpret_cast<LPARAM>(&call.Arg(4)));
    return !call.ctx.Failed() && call.Return(static_cast<int32_t>(answer));
}

bool DialogControlGet(Call& call) {
    const HWND window = LiveDialog(call);
    if (!window) return call.Return(0);
    const ControlRequestRecord request = RequestOf(call, call.Has(4) ? &call.Arg(4) : nullptr);
    SendRequest(window, DLGM_CONTROLGET, reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(&call.result));
    return !call.ctx.Failed();
}

bool DialogControlState(Call& call) {
    const HWND window = LiveDialog(call);
    if (!window) return call.Return(0);
    const ControlRequestRecord request = RequestOf(call, nullptr);
    const std::string style(call.Str(4));
    StateReplyRecord reply{sizeof(StateReplyRecord), style.c_str(), &call.result};
    SendRequest(window, DLGM_CONTROLSTATE, reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(&reply));
    return !call.ctx.Failed();
}

bool DialogObject(Call& call) {
    const HWND window = LiveDialog(call, true);
    if (!window) return call.Return(0);
    const ControlRequestRecord request = RequestOf(call, nullptr);
    ObjectRequestRecord object{sizeof(ObjectRequestRecord), call.Int(3), call.Has(4) ? &call.Arg(4) : nullptr,
                               call.Has(5) ? &call.Arg(5) : nullptr, &call.result};
    SendRequest(window, DLGM_OBJECT, reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(&object), true);
    return !call.ctx.Failed();
}

}  // namespace

extern const BuiltinTable kDialogRequestBuiltins = {
    {Keyword::DialogControlGet, DialogControlGet},     {Keyword::DialogControlSet, DialogControlSet},
    {Keyword::DialogControlState, DialogControlState}, {Keyword::DialogObject, DialogObject},
    {Keyword::DialogProcOptions, DialogProcOptions},
};

}  // namespace tav
