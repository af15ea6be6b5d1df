// The subclass procedures of the controls that a dialog takes over in part, and the small operations on controls
// and on the dialog window that the window procedure and the live requests share.
#include <commctrl.h>

#include "dialogs/dialog_window.h"
#include "dialogs/painting.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

using enum ControlKind;

ControlRecord* RecordOf(HWND window, int id) {
    auto* dialog = reinterpret_cast<DialogRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const int index = id - kControlIdBase;
    return dialog && index >= 0 && index < dialog->Count() ? &(*dialog)[index] : nullptr;
}

// A control with a context menu leaves WM_CONTEXTMENU to the dialog, which shows that menu.
LRESULT PassOn(const ControlRecord& control, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CONTEXTMENU && control.menu) return DefWindowProcW(window, message, wParam, lParam);
    return CallWindowProcW(control.oldWindowProc, window, message, wParam, lParam);
}

template <class Body>
LRESULT Subclassed(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int id, Body body) {
    return Guarded<LRESULT>(0, [&]() -> LRESULT {
        ControlRecord* control = RecordOf(window, id);
        if (!control || !control->oldWindowProc) return DefWindowProcW(window, message, wParam, lParam);
        return body(*control);
    });
}

}  // namespace

void SubclassControl(DialogRecord& dialog, ControlRecord& control, HWND window, WNDPROC procedure) {
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dialog));
    control.oldWindowProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

LRESULT CALLBACK RadioCheckSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Subclassed(window, message, wParam, lParam, GetDlgCtrlID(window), [&](ControlRecord& control) {
        // A transparent control draws its focus over what was there: the dialog paints the place anew first.
        if (message == WM_SETFOCUS && control.backColor == -1) {
            const HWND parent = GetParent(window);
            RECT area{};
            GetWindowRect(window, &area);
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
            InvalidateRect(parent, &area, TRUE);
        }
        return CallWindowProcW(control.oldWindowProc, window, message, wParam, lParam);
    });
}

LRESULT CALLBACK EditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Subclassed(window, message, wParam, lParam, GetDlgCtrlID(window),
                      [&](ControlRecord& control) { return PassOn(control, window, message, wParam, lParam); });
}

LRESULT CALLBACK DropListSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Subclassed(window, message, wParam, lParam, GetDlgCtrlID(GetParent(window)),
                      [&](ControlRecord& control) { return PassOn(control, window, message, wParam, lParam); });
}

LRESULT CALLBACK ItemBoxSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Subclassed(window, message, wParam, lParam, GetDlgCtrlID(window), [&](ControlRecord& control) -> LRESULT {
        if (message == WM_TIMER) return 1;
        return CallWindowProcW(control.oldWindowProc, window, message, wParam, lParam);
    });
}

LRESULT CALLBACK CalendarSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Subclassed(window, message, wParam, lParam, GetDlgCtrlID(window), [&](ControlRecord& control) -> LRESULT {
        if (message == WM_TIMER) return 1;
        return PassOn(control, window, message, wParam, lParam);
    });
}

LRESULT CALLBACK DateTimeSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Subclassed(window, message, wParam, lParam, GetDlgCtrlID(window),
                      [&](ControlRecord& control) { return PassOn(control, window, message, wParam, lParam); });
}

int ControlIdFromWindow(const DialogRecord& dialog, HWND dialogWindow, HWND window) {
    const int none = dialog.Count() + kControlIdBase;
    if (!window) return none;
    const HWND parent = GetParent(window);
    if (parent == dialogWindow) {
        const int id = GetDlgCtrlID(window);
        return id >= kControlIdBase && id < none ? id : none;
    }
    for (int index = 0; index < dialog.Count(); ++index) {
        const ControlRecord& control = dialog[index];
        if (control.kind == MenuBar || control.kind == MenuItem || !control.window) continue;
        if (control.window == parent) return index + kControlIdBase;
    }
    return none;
}

void ControlRectInDialog(HWND dialogWindow, const ControlRecord& control, RECT& area) {
    if (control.kind == DropListBox) {
        SendMessageW(control.window, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&area));
    } else {
        GetWindowRect(control.window, &area);
        if (control.kind == Spinner) {
            const HWND edit = reinterpret_cast<HWND>(SendMessageW(control.window, UDM_GETBUDDY, 0, 0));
            RECT editArea{};
            if (edit && GetWindowRect(edit, &editArea)) UnionRect(&area, &area, &editArea);
        }
    }
    MapWindowPoints(nullptr, dialogWindow, reinterpret_cast<POINT*>(&area), 2);
}

void PlaceEditCaret(const ControlRecord& control, HWND edit) {
    if (control.style & kCsCurLeft) {
        SendMessageW(edit, EM_SETSEL, 0, 0);
    } else if (control.style & kCsCurRight) {
        const LRESULT length = GetWindowTextLengthW(edit);
        SendMessageW(edit, EM_SETSEL, length, length);
    } else {
        SendMessageW(edit, EM_SETSEL, 0, -1);
    }
}

void SimulateMouseMove(int y, ULONG_PTR extra, DWORD data, DWORD flags, int x) {
    if (!g_system.osWin2000OrLater) {
        mouse_event(flags, static_cast<DWORD>(x), static_cast<DWORD>(y), data, extra);
        return;
    }
    using SendInputProc = UINT(WINAPI*)(UINT, INPUT*, int);
    static const auto send = reinterpret_cast<SendInputProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SendInput")));
    if (!send) return;
    INPUT input{.type = INPUT_MOUSE};
    input.mi = {x, y, data, flags, 0, extra};
    send(1, &input, sizeof input);
}

void CenterDialogOnScreen(const RECT& frame, HWND window) {
    const LONG units = GetDialogBaseUnits();
    const int unitX = std::max(LOWORD(units) / 4, 1), unitY = std::max(HIWORD(units) / 8, 1);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2 / unitX * unitX;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2 / unitY * unitY;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void SetDialogEnabled(bool enable, Context& ctx, HWND dialogWindow) {
    uint32_t& state = ctx.run.dialogCallState;
    const bool inProcedure = state & RunState::kDialogProcedureRunning;
    if (enable) {
        ForceForegroundW(ctx, dialogWindow);
        if (inProcedure) state |= RunState::kPumpSuspended;
    } else {
        ForceForeground(ctx, ctx.host.mainWindow);
        if (inProcedure) state &= ~RunState::kPumpSuspended;
    }
    EnableWindow(dialogWindow, enable);
}

}  // namespace tav
