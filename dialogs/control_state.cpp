// DialogControlState: focus, the control's @cs style word and its live changes, and moving the mouse onto a control.
#include <commctrl.h>

#include "base/number_text.h"
#include "dialogs/controls.h"
#include "dialogs/live_requests.h"
#include "dialogs/template.h"

namespace tav {
namespace {

using enum ControlKind;

void SetWindowStyleBits(HWND window, DWORD bits, bool on) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    SetWindowLongW(window, GWL_STYLE, on ? style | bits : style & ~bits);
}

void SetListViewExtended(HWND window, DWORD bits, bool on) {
    SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, bits, on ? bits : 0);
}

// Makes the button the dialog's default, or takes that from it.
void SetDefaultButton(DialogRecord& dialog, HWND window, ControlRecord& button, bool on) {
    if (on) {
        if (dialog.defaultButton && dialog.defaultButton != &button) {
            dialog.defaultButton->style &= ~kCsDefButton;
            dialog.defaultButton->state &= ~kButtonDefault;
            InvalidateRect(dialog.defaultButton->window, nullptr, TRUE);
        }
        dialog.defaultButton = &button;
        button.state |= kButtonDefault;
        SendMessageW(window, DM_SETDEFID, GetDlgCtrlID(button.window), 0);
    } else if (dialog.defaultButton == &button) {
        dialog.defaultButton = nullptr;
        button.state &= ~kButtonDefault;
        SendMessageW(window, DM_SETDEFID, 0, 0);
    }
    InvalidateRect(button.window, nullptr, TRUE);
}

// One accepted bit, added or removed, on the control's windows.
void ApplyStyleBit(DialogRecord& dialog, HWND dialogWindow, ControlRecord& control, uint32_t bit, bool add) {
    const HWND window = control.window;
    const HWND edit = FocusWindowOf(control);
    const bool disabledToo = AcceptsStyle(control.kind, kCsDisabled);
    switch (bit) {
        case kCsInvisible:
            for (const HWND target : {window, edit}) {
                ShowWindow(target, add ? SW_HIDE : SW_SHOWNA);
                if (disabledToo) EnableWindow(target, add ? FALSE : !(control.style & kCsDisabled));
                if (target == edit) break;
            }
            break;
        case kCsDisabled:
            EnableWindow(window, !add);
            if (edit != window) EnableWindow(edit, !add);
            break;
        case kCsReadOnly: SendMessageW(edit, EM_SETREADONLY, add, 0); break;
        case kCsPassword:
            SendMessageW(window, EM_SETPASSWORDCHAR, add ? L'*' : 0, 0);
            InvalidateRect(window, nullptr, TRUE);
            break;
        case kCsDefButton: SetDefaultButton(dialog, dialogWindow, control, add); break;
        case kCsDigits: SetWindowStyleBits(window, ES_NUMBER, add); break;
        case kCsFlat: SetWindowStyleBits(window, BS_FLAT, add); break;
        case kCsCenter:
        case kCsRight: {
            const DWORD own = bit == kCsCenter ? SS_CENTER : SS_RIGHT;
            const DWORD other = bit == kCsCenter ? SS_RIGHT : SS_CENTER;
            const uint32_t otherBit = bit == kCsCenter ? kCsRight : kCsCenter;
            if (add) {
                SetWindowStyleBits(window, other, false);
                SetWindowStyleBits(window, own, true);
            } else {
                SetWindowStyleBits(window, own, false);
                if (!(control.style & otherBit)) SetWindowStyleBits(window, other, false);
            }
            break;
        }
        case kCsCurLeft:
            if (add) control.style &= ~kCsCurRight;
            break;
        case kCsCurRight:
            if (add) control.style &= ~kCsCurLeft;
            break;
        case kCsNoHeader: SetWindowStyleBits(window, LVS_NOCOLUMNHEADER, add); break;
        case kCsGrid: SetListViewExtended(window, LVS_EX_GRIDLINES, add); break;
        case kCsSingleSel: SetWindowStyleBits(window, LVS_SINGLESEL, add); break;
        case kCsFullSel: SetListViewExtended(window, LVS_EX_FULLROWSELECT, add); break;
        case kCsColumnEdit: SetWindowStyleBits(window, LVS_EDITLABELS, add); break;
        case kCsCheckBox:
            if (control.kind == ReportView) SetListViewExtended(window, LVS_EX_CHECKBOXES, add);
            break;
        default: break;  // kept in the record only
    }
}

// Bits that are read only when the window is made.
constexpr uint32_t kNotLive = kCsListOnly | kCsNoAdjust | kCsMenuSep | kCsMenuBreak | kCsSpinner;

}  // namespace

// Sets or clears each requested bit that the kind accepts; nonzero when one was applied.
int32_t ChangeControlStyle(HWND dialogWindow, DialogRecord& dialog, ControlRecord& control, bool add, uint32_t bits) {
    if (control.kind == MenuBar || control.kind == MenuItem || control.kind == ComControl) return 0;
    const uint32_t accepted = bits & KindRow(control.kind).styles;
    if (!accepted) return 0;
    for (uint32_t bit = 1; bit; bit <<= 1) {
        if (!(accepted & bit)) continue;
        control.style = add ? control.style | bit : control.style & ~bit;
        if (!(kNotLive & bit) && !(control.kind == DateTime && bit == kCsCheckBox))
            ApplyStyleBit(dialog, dialogWindow, control, bit, add);
    }
    SetWindowPos(control.window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return 1;
}

namespace {

// The bits whose change shows on the dialog around the control.
constexpr uint32_t kRepaintBits = 0xA026B3;

bool FocusAnswer(DialogRecord& dialog, HWND window, Value& result) {
    Context& ctx = dialog.ctx;
    const HWND focus = GetFocus();
    if (!focus || focus == window || !IsWindow(focus))
        return dialog.Is61() ? (SetInt(ctx, result, 0), true) : SetText(ctx, result, std::string_view());
    const int index = ControlIndexFromWindow(dialog, focus);
    if (index < 0) return SetInt(ctx, result, 0), true;
    if (dialog.Is61()) return SetInt(ctx, result, dialog[index].number), true;
    return SetText(ctx, result, std::string_view(dialog[index].name));
}

void MoveMouseOnto(HWND dialogWindow, const ControlRecord& control) {
    if (!control.window || IsIconic(dialogWindow)) return;
    RECT area = ControlRectInDialog(dialogWindow, control);
    MapWindowPoints(dialogWindow, nullptr, reinterpret_cast<POINT*>(&area), 2);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv((area.left + area.right) / 2, 65535, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = MulDiv((area.top + area.bottom) / 2, 65535, GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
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
            if (!IsIntString(text) || Trim(text).empty()) {
                DialogFail(ctx, Error::DialogNumberExpected, {}, text);
                return;
            }
            const auto bits = static_cast<uint32_t>(std::strtoll(std::string(Trim(text)).c_str(), nullptr, 10));
            const bool add = what == StateRequest::AddStyle;
            const int32_t answer = ChangeControlStyle(window, dialog, *control, add, bits);
            SetInt(ctx, result, answer);
            if (answer && (bits & kRepaintBits) && control->window) {
                InvalidateInDialog(window, *control, true);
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
