// DialogControlState: focus, the control's @cs style word, and moving the mouse onto a control.
#include <commctrl.h>

#include "base/number_text.h"
#include "dialogs/controls.h"
#include "dialogs/live_requests.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"

namespace tav {
namespace {

using enum ControlKind;

// The bits whose change shows on the dialog around the control.
constexpr uint32_t kRepaintBits = 0xA026B3;

bool FocusAnswer(DialogRecord& dialog, HWND window, Value& result) {
    Context& ctx = dialog.ctx;
    const HWND focus = GetFocus();
    if (!focus || focus == window || !IsWindow(focus))
        return dialog.Is61() ? (SetInt(ctx, result, 0), true) : SetText(ctx, result, std::string_view());
    // The focus may lie in a window inside the control: a drop list's edit, a hosted control's own window.
    const int index = ControlIdFromWindow(dialog, window, focus) - kControlIdBase;
    if (index >= dialog.Count()) return SetInt(ctx, result, 0), true;
    if (dialog.Is61()) return SetInt(ctx, result, dialog[index].number), true;
    return SetText(ctx, result, std::string_view(dialog[index].name));
}

void MoveMouseOnto(HWND dialogWindow, const ControlRecord& control) {
    RECT area{};
    ControlRectInDialog(dialogWindow, control, area);
    MapWindowPoints(dialogWindow, nullptr, reinterpret_cast<POINT*>(&area), 2);
    const auto middle = [](LONG from, LONG to) { return static_cast<int>((int64_t{from} + to) / 2); };
    const int x = MulDiv(middle(area.left, area.right), 65535, GetSystemMetrics(SM_CXSCREEN));
    const int y = MulDiv(middle(area.top, area.bottom), 65535, GetSystemMetrics(SM_CYSCREEN));
    SimulateMouseMove(y, 0, 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x);
}

}  // namespace

void ProcessDialogControlState(DialogRecord& dialog, HWND window, const ControlRequestRecord& request,
                               StateReplyRecord& reply) {
    Context& ctx = dialog.ctx;
    Value& result = *reply.result;
    SetInt(ctx, result, 0);
    const auto what = static_cast<StateRequest>(request.request);
    if (request.request < 1 || request.request > 6) {
        DialogFail(ctx, Error::DialogBadRequest, {}, Format("--> %d", request.request));
        return;
    }
    if (what == StateRequest::GetFocus) {
        if (!FocusAnswer(dialog, window, result)) DialogFail(ctx, Error::OutOfStringMemory);
        return;
    }
    int index = 0;
    ControlRecord* control = FindDialogControl(ctx, dialog, *request.control, index, request.controlArgument);
    if (!control) return;
    if (!control->window && control->kind != MenuBar && control->kind != MenuItem) return;
    switch (what) {
        case StateRequest::SetFocus: SetInt(ctx, result, SetFocus(FocusWindowOf(*control)) != nullptr); return;
        case StateRequest::GetStyle: SetInt(ctx, result, static_cast<int32_t>(control->style)); return;
        case StateRequest::AddStyle:
        case StateRequest::RemoveStyle: {
            const std::string_view text = reply.style ? reply.style : "";
            // Blanks alone pass as an integer text and name no bits.
            if (!IsIntString(text)) {
                DialogFail(ctx, Error::DialogNumberExpected, {}, text);
                return;
            }
            const auto bits = static_cast<uint32_t>(StringToLong(Trim(text)));
            const bool add = what == StateRequest::AddStyle;
            const int32_t answer = ChangeControlStyle(window, dialog, *control, index, add, bits);
            SetInt(ctx, result, answer);
            if (answer && (bits & kRepaintBits) && control->window) {
                InvalidateInDialog(window, *control, true);
            }
            // A hosted control draws in windows of its own.
            if (answer && !add && control->kind == ControlKind::ComControl) {
                RedrawWindow(control->window, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
            }
            return;
        }
        case StateRequest::MouseOver:
            if (!control->window || IsIconic(window)) return;
            MoveMouseOnto(window, *control);
            SetInt(ctx, result, 1);
            return;
        default: return;
    }
}

}  // namespace tav
