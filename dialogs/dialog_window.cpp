// The window procedure of class "tm0wcdl3".
#include <commctrl.h>

#include "dialogs/controls.h"
#include "dialogs/dialog_window.h"
#include "dialogs/live_requests.h"
#include "dialogs/menus.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"
#include "engine/system_info.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr int kResizeTolerance = 2;

bool TakesFocus(const ControlRecord& control, const DialogRecord& dialog, int index) {
    using enum ControlKind;
    if (control.style & (kCsInvisible | kCsDisabled)) return false;
    switch (control.kind) {
        case StaticText:
        case VaryText:
        case Picture:
        case GroupBox:
        case MenuBar:
        case MenuItem: return false;
        case RadioButton:
            for (int at = index; at < dialog.Count(); ++at) {
                const ControlRecord& other = dialog[at];
                if (other.kind == RadioButton && other.linkA == control.linkA && other.state == 1) return true;
            }
            return false;
        default: return true;
    }
}

// The first control in tab order that can take the focus gets it.
HWND SetInitialFocus(DialogRecord& dialog) {
    for (int index = 0; index < dialog.Count(); ++index) {
        ControlRecord& control = dialog[index];
        if (!control.window || !TakesFocus(control, dialog, index)) continue;
        HWND target = control.window;
        if (control.kind == ControlKind::RadioButton) {
            for (int at = index; at < dialog.Count(); ++at) {
                const ControlRecord& other = dialog[at];
                if (other.kind == ControlKind::RadioButton && other.linkA == control.linkA && other.state == 1) {
                    target = other.window;
                    break;
                }
            }
        } else if (control.kind == ControlKind::Spinner) {
            target = reinterpret_cast<HWND>(SendMessageW(control.window, UDM_GETBUDDY, 0, 0));
        } else if (control.kind == ControlKind::EditBox || control.kind == ControlKind::MultilineBox) {
            PlaceEditCaret(control, control.window);
        } else if (control.kind == ControlKind::DropListBox) {
            SendMessageW(control.window, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        }
        SetFocus(target);
        return target;
    }
    return nullptr;
}

RECT VirtualScreen() {
    RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
    screen.right = screen.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    screen.bottom = screen.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return screen;
}

// The bar takes room from the client area: the window grows by its height, or is centred when it would then
// reach below the screen.
void GrowForMenuBar(DialogRecord& dialog, HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const int height = MenuBarHeight(dialog, window);
    if (frame.bottom + height > VirtualScreen().bottom) {
        CenterDialogOnScreen(frame, window);
    } else if (dialog.menuBarRows) {
        MoveWindow(window, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top + height, FALSE);
    }
}

// With the user's setting, the pointer starts on the default button.
void SnapToDefaultButton(const DialogRecord& dialog, HWND focused) {
    BOOL snap = FALSE;
    if (!g_system.osNtFamily || !g_system.osNewShell || !SystemParametersInfoW(SPI_GETSNAPTODEFBUTTON, 0, &snap, 0) ||
        !snap) {
        return;
    }
    HWND button =
        dialog.defaultButton && (dialog.defaultButton->state & kButtonDefault) ? dialog.defaultButton->window : nullptr;
    if (!button) {
        const int index = ControlIndexFromWindow(dialog, focused);
        const bool push = index >= 0 && (dialog[index].kind == ControlKind::PushButton ||
                                         dialog[index].kind == ControlKind::PictureButton);
        if (push) button = focused;
    }
    RECT area{};
    if (!button || !GetWindowRect(button, &area)) return;
    const int x = (area.left + area.right) / 2, y = (area.top + area.bottom) / 2;
    SimulateMouseMove(MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN)), 0, 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE,
                      MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN)));
}

// Refuses the window. Some systems tear a refused window down without sending its children WM_DESTROY, and a
// control that cleans up there keeps what it made (a date picker, its calendar pop-up): the controls go first.
LRESULT RefuseWindow(HWND window) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    for (const HWND child : children) DestroyWindow(child);
    return -1;
}

LRESULT OnCreate(DialogRecord& dialog, HWND window, LRESULT defaultAnswer) {
    Context& ctx = dialog.ctx;
    dialog.window = window;
    RECT frame{};
    GetWindowRect(window, &frame);
    RECT screen = VirtualScreen(), inside{};
    IntersectRect(&inside, &frame, &screen);
    if (!EqualRect(&inside, &frame) || dialog.x == -1 || dialog.y == -1) CenterDialogOnScreen(frame, window);

    if (!CreateDialogControls(dialog, window) || ctx.Failed()) return RefuseWindow(window);
    if (GetMenu(window)) GrowForMenuBar(dialog, window);
    if (ctx.options.soundsOn) PlayEventSound(ctx, "SystemQuestion");
    if (ctx.options.foregroundMethodOwn > 0) ForceForegroundW(ctx, window);
    const HWND focused = SetInitialFocus(dialog);
    SnapToDefaultButton(dialog, focused);
    SetCursor(ctx.host.arrowCursor ? ctx.host.arrowCursor : LoadCursor(nullptr, IDC_ARROW));
    if (dialog.acceleratorCount > 0) {
        dialog.acceleratorTable = CreateAcceleratorTableW(dialog.accelerators.data(), dialog.acceleratorCount);
    }
    RECT client{};
    GetClientRect(window, &client);
    const LONG units = GetDialogBaseUnits();
    dialog.clientWidthDu = MulDiv(client.right, 4, LOWORD(units));
    dialog.clientHeightDu = MulDiv(client.bottom, 8, HIWORD(units));

    if (CallDialogProcedure(ctx, &dialog, window, DialogEvent::Init, -1) == ProcedureAnswer::Ended) {
        dialog.endedDuringInit = true;
        return RefuseWindow(window);
    }
    return defaultAnswer;
}

void OnActivate(DialogRecord& dialog, WPARAM wParam) {
    if (HIWORD(wParam) != 0) return;
    if (LOWORD(wParam) == WA_INACTIVE) {
        dialog.lastFocus = GetFocus();
        return;
    }
    if (!dialog.lastFocus || !IsWindow(dialog.lastFocus)) return;
    SetFocus(dialog.lastFocus);
    const int index = ControlIndexFromWindow(dialog, dialog.lastFocus);
    if (index >= 0 && dialog.defaultButton && dialog[index].kind != ControlKind::PushButton &&
        dialog[index].kind != ControlKind::PictureButton && dialog.defaultButton->window) {
        InvalidateRect(dialog.defaultButton->window, nullptr, TRUE);
    }
}

LRESULT OnEraseBackground(DialogRecord& dialog, HWND window, HDC dc, WPARAM wParam, LPARAM lParam) {
    if (dialog.backPicture) {
        RECT client{};
        GetClientRect(window, &client);
        if (DrawDibPicture(dialog.ctx, dc, &client, dialog.backPicture.get(), dialog.backPalette, dialog.backDrawDib)) {
            return 1;
        }
        return DefDlgProcW(window, WM_ERASEBKGND, wParam, lParam);
    }
    if (dialog.backBrush) {
        RECT clip{};
        if (GetClipBox(dc, &clip) != NULLREGION) {
            const HGDIOBJ old = SelectObject(dc, dialog.backBrush.get());
            PatBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, PATCOPY);
            SelectObject(dc, old);
        }
        return 1;
    }
    return DefDlgProcW(window, WM_ERASEBKGND, wParam, lParam);
}

LRESULT OnControlColor(DialogRecord& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const HDC dc = reinterpret_cast<HDC>(wParam);
    const int index = ControlIndexFromWindow(dialog, reinterpret_cast<HWND>(lParam));
    if (index < 0) return DefDlgProcW(window, message, wParam, lParam);
    const ControlRecord& control = dialog[index];
    using enum ControlKind;
    if (control.kind == EditBox || control.kind == Spinner) {
        // A single-line box whose font is taller than the box would paint its text below it.
        const HWND edit = reinterpret_cast<HWND>(lParam);
        RECT clip{}, client{};
        if (GetClipBox(dc, &clip) != NULLREGION && GetClientRect(edit, &client)) {
            wchar_t text[33] = L"";
            const int length = GetWindowTextW(edit, text, static_cast<int>(std::size(text)));
            SIZE extent{};
            if (GetTextExtentPoint32W(dc, text, length, &extent) && extent.cy >= client.bottom) {
                ExcludeClipRect(dc, client.left, client.bottom, client.right, client.bottom + extent.cy);
            }
        }
    }
    if (control.kind == PushButton || control.kind == PictureButton) return 0;
    // Texts, radio buttons and check boxes without a background of their own let the dialog's show through.
    const HBRUSH fallback = DefaultControlBrush(control.kind);
    const bool transparent = control.backColor == -1 && fallback == GetStockObject(NULL_BRUSH);
    if (control.textColor == -1 && !control.backBrush && !transparent)
        return DefDlgProcW(window, message, wParam, lParam);
    SetTextColor(dc,
                 control.textColor != -1 ? static_cast<COLORREF>(control.textColor) : GetSysColor(COLOR_WINDOWTEXT));
    if (control.backColor == -1) {
        SetBkMode(dc, TRANSPARENT);
    } else {
        SetBkColor(dc, static_cast<COLORREF>(control.backColor));
    }
    if (control.backBrush) return reinterpret_cast<LRESULT>(control.backBrush.get());
    return reinterpret_cast<LRESULT>(fallback);
}

void OnMeasureItem(DialogRecord& dialog, HWND window, MEASUREITEMSTRUCT& item) {
    const int index = static_cast<int>(item.CtlID) - kControlIdBase;
    if (index < 0 || index >= dialog.Count()) return;
    const ControlRecord& control = dialog[index];
    if (control.kind != ControlKind::DropListBox && control.kind != ControlKind::ItemBox) return;
    const HDC dc = GetDC(window);
    const HGDIOBJ old =
        SelectObject(dc, control.font ? control.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    item.itemHeight = std::max<UINT>(item.itemHeight, static_cast<UINT>(metrics.tmHeight));
}

LRESULT OnDrawItem(DialogRecord& dialog, HWND window, const DRAWITEMSTRUCT& item) {
    const int index = static_cast<int>(item.CtlID) - kControlIdBase;
    if (index < 0 || index >= dialog.Count()) return 0;
    ControlRecord& control = dialog[index];
    if (control.kind == ControlKind::DropListBox) return DrawDropListItem(dialog, control, item);
    if (control.kind == ControlKind::Picture) return DrawPictureControl(window, dialog, control, item);
    return 0;
}

// The pictures' palettes, the background's first; true when any had one.
bool RealizePalettes(DialogRecord& dialog, HWND window) {
    const auto realize = dialog.ctx.system->drawDibRealize;
    if (!realize) return false;
    bool any = false;
    const auto one = [&](HPALETTE palette, HDRAWDIB drawDib) {
        if (!palette || !drawDib) return;
        any = true;
        const HDC dc = GetDC(window);
        if (realize(drawDib, dc, FALSE) > 0) {
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
        }
        ReleaseDC(window, dc);
    };
    one(dialog.backPalette.get(), dialog.backDrawDib);
    for (const auto& control : dialog.controls) one(control->palette.get(), control->drawDib);
    return any;
}

// The close box, the system menu's Close and Alt+F4.
void OnClose(DialogRecord& dialog, HWND window) {
    if (RaiseDialogEvent(dialog, window, DialogEvent::Close, -1) != ProcedureAnswer::Default) return;
    Context& ctx = dialog.ctx;
    dialog.result = ctx.options.dialogCloseValue;
    if (dialog.result == 0) {
        EndDialogWindow(dialog, window, false);
    } else if (CollectControlValues(dialog, window)) {
        StoreLastDialogPosition(dialog, window);
        EndDialogWindow(dialog, window, false);
    }
}

void OnTimer(DialogRecord& dialog, HWND window) {
    if (RaiseDialogEvent(dialog, window, DialogEvent::Timer, -1) == ProcedureAnswer::Ended) return;
    const int32_t interval = dialog.eventEnabled[static_cast<int>(DialogEvent::Timer)];
    if (interval > 0) SetTimer(window, kDialogTimerId, static_cast<UINT>(interval), nullptr);
}

void SetMinimumTrackSize(const DialogRecord& dialog, HWND window, MINMAXINFO& limits) {
    limits.ptMinTrackSize.x = dialog.minWidth;
    if (GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) {
        limits.ptMinTrackSize.y = GetSystemMetrics(SM_CYCAPTION) + dialog.minHeight;
        if (GetMenu(window)) limits.ptMinTrackSize.y += MenuBarHeight(dialog, window);
    }
}

// Lays a resizable dialog out again when its size changed; false when there was nothing to do.
bool OnPositionChanged(DialogRecord& dialog, HWND window, const WINDOWPOS& position) {
    if (!dialog.resizable || (position.flags & SWP_NOSIZE) || IsIconic(window)) return false;
    RECT client{};
    GetClientRect(window, &client);
    OnDialogResize(dialog, window, kResizeTolerance, client);
    return true;
}

LRESULT Dispatch(DialogRecord& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            dialog.running = false;
            PostMessageW(window, WM_NULL, 0, 0);
            return 0;
        case WM_ACTIVATE: OnActivate(dialog, wParam); return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND: return OnEraseBackground(dialog, window, reinterpret_cast<HDC>(wParam), wParam, lParam);
        case WM_SETCURSOR:
            if (dialog.busyState == kBusyWithWaitCursor) {
                const HCURSOR wait = dialog.ctx.host.waitCursor;
                SetCursor(wait ? wait : LoadCursor(nullptr, IDC_WAIT));
                return 1;
            }
            break;
        case WM_QUERYNEWPALETTE: return RealizePalettes(dialog, window) ? 1 : 0;
        case WM_PALETTECHANGED:
            if (reinterpret_cast<HWND>(wParam) != window) RealizePalettes(dialog, window);
            return 0;
        case WM_GETMINMAXINFO: SetMinimumTrackSize(dialog, window, *reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
        case WM_DRAWITEM: return OnDrawItem(dialog, window, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        case WM_MEASUREITEM: {
            auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            const int index = static_cast<int>(item.CtlID) - kControlIdBase;
            if (index < 0 || index >= dialog.Count()) break;
            OnMeasureItem(dialog, window, item);
            return TRUE;
        }
        case WM_WINDOWPOSCHANGED:
            if (!OnPositionChanged(dialog, window, *reinterpret_cast<const WINDOWPOS*>(lParam))) break;
            return 0;
        case WM_NOTIFY: return OnDialogNotify(dialog, window, *reinterpret_cast<const NMHDR*>(lParam));
        case WM_COMMAND: OnDialogCommand(dialog, window, wParam, lParam); return 0;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC: return OnControlColor(dialog, window, message, wParam, lParam);
        case DLGM_DEFERDESTROY: DestroyWindow(window); return 0;
        case WM_CONTEXTMENU:
            if (TrackDialogContextMenu(dialog, window, reinterpret_cast<HWND>(wParam),
                                       static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)))) {
                return 0;
            }
            break;
        case WM_INITMENUPOPUP: {
            if (HIWORD(lParam) || !dialog.eventEnabled[static_cast<int>(DialogEvent::MenuInit)]) break;
            const int index = FindControlByMenu(dialog, reinterpret_cast<HMENU>(wParam));
            if (index < 0) break;
            RaiseDialogEvent(dialog, window, DialogEvent::MenuInit, index);
            return 0;
        }
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_MINIMIZE) {
                dialog.lastFocus = GetFocus();
                break;
            }
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                OnClose(dialog, window);
                return 0;
            }
            break;
        case WM_TIMER:
            if (wParam != kDialogTimerId) break;
            KillTimer(window, kDialogTimerId);
            OnTimer(dialog, window);
            return 0;
        case DLGM_PROCOPTIONS:
        case DLGM_CONTROLSTATE:
        case DLGM_CONTROLSET:
        case DLGM_CONTROLGET:
        case DLGM_OBJECT: return OnLiveRequest(dialog, window, message, wParam, lParam);
        default: break;
    }
    return DefDlgProcW(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK MyDialogWndProc3(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<LRESULT>(0, [&]() -> LRESULT {
        if (message == WM_CREATE) {
            auto* dialog = static_cast<DialogRecord*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            SetWindowLongPtrW(window, kDialogRecordSlot, reinterpret_cast<LONG_PTR>(dialog));
            const LRESULT answer = DefDlgProcW(window, message, wParam, lParam);
            return dialog ? OnCreate(*dialog, window, answer) : answer;
        }
        DialogRecord* dialog = DialogRecordOf(window);
        if (!dialog) return DefDlgProcW(window, message, wParam, lParam);
        return Dispatch(*dialog, window, message, wParam, lParam);
    });
}

void StoreLastDialogPosition(DialogRecord& dialog, HWND window) {
    RECT frame{};
    if (!GetWindowRect(window, &frame)) return;
    const LONG units = GetDialogBaseUnits();
    dialog.ctx.options.lastDialogPosition = {MulDiv(frame.left, 4, LOWORD(units)), MulDiv(frame.top, 8, HIWORD(units))};
}

}  // namespace tav
