// What the controls' notifications do: the event for the procedure, then each kind's own follow-up.
#include <commctrl.h>

#include "dialogs/controls.h"
#include "dialogs/dialog_window.h"
#include "dialogs/template.h"

namespace tav {
namespace {

using enum ControlKind;

bool IsPushKind(ControlKind kind) { return kind == PushButton || kind == PictureButton; }

bool IsUsable(HWND window) { return window && IsWindowVisible(window) && IsWindowEnabled(window); }

// Enter names the default push button, Esc the Cancel button.
int CommandTarget(const DialogRecord& dialog, int id, LPARAM lParam, int notification) {
    if (id == IDOK) {
        for (int index = 0; index < dialog.Count(); ++index) {
            const ControlRecord& control = dialog[index];
            if (IsPushKind(control.kind) && (control.state & kButtonDefault) && IsUsable(control.window)) {
                return index;
            }
        }
        return -1;
    }
    if (id == IDCANCEL) {
        const int index = dialog.cancelButton;
        return index < dialog.Count() && IsUsable(dialog[index].window) ? index : -1;
    }
    if (lParam) return id - kControlIdBase;
    return notification == 0 || notification == 1 ? id - kMenuIdBase : -1;
}

void InvalidatePathText(DialogRecord& dialog, HWND window, int pathIndex) {
    if (pathIndex < 0 || pathIndex >= dialog.Count()) return;
    const ControlRecord& path = dialog[pathIndex];
    if (path.backColor != -1 || !path.window) return;
    RECT area{};
    GetWindowRect(path.window, &area);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&area), 2);
    InvalidateRect(window, &area, TRUE);
}

void ShowInEdit(DialogRecord& dialog, const ControlRecord& list, const std::wstring& text) {
    if (list.linkB >= 0 && list.linkB < dialog.Count() && dialog[list.linkB].window) {
        SetWindowTextW(dialog[list.linkB].window, text.c_str());
    }
}

void OnFileListNotification(DialogRecord& dialog, HWND window, int index, bool doubleClick) {
    const ControlRecord& list = dialog[index];
    std::wstring selection;
    if (FileListBoxSelect(window, selection, index + kControlIdBase)) {
        MoveFileList(dialog, window, index, selection, doubleClick);
    } else {
        ShowInEdit(dialog, list, selection);
    }
}

void OnPushButton(DialogRecord& dialog, HWND window, int index) {
    ControlRecord& button = dialog[index];
    if (dialog.eventEnabled[static_cast<int>(DialogEvent::PushButton)]) {
        UpdateWindow(button.window);
        if (RaiseDialogEvent(dialog, window, DialogEvent::PushButton, index) != ProcedureAnswer::Default) return;
    }
    if (index == dialog.cancelButton) {
        dialog.result = 0;
        EndDialogWindow(dialog, window, false);
        return;
    }
    dialog.result = button.value;
    if (!CollectControlValues(dialog, window)) return;
    StoreLastDialogPosition(dialog, window);
    EndDialogWindow(dialog, window, false);
}

void OnRadioButton(DialogRecord& dialog, HWND window, int index) {
    ControlRecord& button = dialog[index];
    for (int at = 0; at < dialog.Count(); ++at) {
        ControlRecord& other = dialog[at];
        if (other.kind == RadioButton && other.linkA == button.linkA) other.state = at == index ? 1 : 0;
    }
    if (RaiseDialogEvent(dialog, window, DialogEvent::RadioButton, index) == ProcedureAnswer::Ended) return;
    for (int at = 0; at < dialog.Count(); ++at) {
        const ControlRecord& other = dialog[at];
        if (other.kind == RadioButton && other.linkA == button.linkA && other.window) {
            CheckDlgButton(window, at + kControlIdBase, other.state ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void OnCheckBox(DialogRecord& dialog, HWND window, int index) {
    ControlRecord& box = dialog[index];
    box.state = IsDlgButtonChecked(window, index + kControlIdBase) == BST_CHECKED ? 0 : 1;
    if (RaiseDialogEvent(dialog, window, DialogEvent::CheckBox, index) == ProcedureAnswer::Ended) return;
    CheckDlgButton(window, index + kControlIdBase, box.state ? BST_CHECKED : BST_UNCHECKED);
}

void OnDropList(DialogRecord& dialog, HWND window, int index, int notification) {
    ControlRecord& box = dialog[index];
    if (!dialog.eventEnabled[static_cast<int>(DialogEvent::DropListChange)]) return;
    constexpr LONG kComboType = CBS_SIMPLE | CBS_DROPDOWN | CBS_DROPDOWNLIST;
    const bool listOnly = (GetWindowLongW(box.window, GWL_STYLE) & kComboType) == CBS_DROPDOWNLIST;
    if ((notification == CBN_SELCHANGE && listOnly) || (notification == CBN_SELENDOK && !listOnly)) {
        box.state = kDropListChosen;
    } else if (notification == CBN_EDITCHANGE) {
        box.state = kDropListTyped;
    } else {
        return;
    }
    RaiseDialogEvent(dialog, window, DialogEvent::DropListChange, index);
}

LRESULT OnCalendarNotify(DialogRecord& dialog, HWND window, int index, UINT code) {
    ControlRecord& calendar = dialog[index];
    if (!dialog.eventEnabled[static_cast<int>(DialogEvent::CalendarChange)]) return 0;
    bool raise = false;
    if (code == MCN_SELECT) {
        calendar.state = 0;
        raise = true;
    } else if (code == MCN_SELCHANGE) {
        if (calendar.state == static_cast<int32_t>(MCN_SELCHANGE)) {
            calendar.state = 0;
            raise = true;
        } else {
            calendar.state = static_cast<int32_t>(MCN_SELCHANGE);
        }
    } else {
        return 0;
    }
    if (raise && RaiseDialogEvent(dialog, window, DialogEvent::CalendarChange, index) == ProcedureAnswer::Ended) {
        return 0;
    }
    if (calendar.style & kCsInvisible) {
        RECT area{};
        GetWindowRect(calendar.window, &area);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&area), 2);
        RedrawWindow(window, &area, nullptr, RDW_ERASE | RDW_INTERNALPAINT | RDW_INVALIDATE);
    }
    return 0;
}

LRESULT OnDateTimeNotify(DialogRecord& dialog, HWND window, int index, const NMHDR& header) {
    if (header.code != DTN_DATETIMECHANGE || !dialog.eventEnabled[static_cast<int>(DialogEvent::DateTimeChange)]) {
        return 0;
    }
    const auto& change = reinterpret_cast<const NMDATETIMECHANGE&>(header);
    Context& ctx = dialog.ctx;
    ScopedCell information(ctx);
    const std::wstring text = change.dwFlags == GDT_VALID ? Widen(DateText(ctx, change.st, true)) : std::wstring();
    if (!SetText(ctx, information, text)) {
        DialogError(ctx, Error::OutOfStringMemory);
        return 0;
    }
    RaiseDialogEvent(dialog, window, DialogEvent::DateTimeChange, index, &information);
    return 0;
}

}  // namespace

void MoveFileList(DialogRecord& dialog, HWND window, int listIndex, const std::wstring& selection, bool doubleClick) {
    const ControlRecord& list = dialog[listIndex];
    std::wstring pattern = selection + dialog.fileMask;
    if (!doubleClick) {
        ShowInEdit(dialog, list, pattern);
        return;
    }
    ShowInEdit(dialog, list, dialog.fileMask);
    FillFileListBox(dialog.ctx, window, pattern, listIndex + kControlIdBase,
                    list.linkA >= 0 ? list.linkA + kControlIdBase : 0, kFileListAttributes);
    InvalidatePathText(dialog, window, list.linkA);
}

void OnDialogCommand(DialogRecord& dialog, HWND window, WPARAM wParam, LPARAM lParam) {
    const int notification = HIWORD(wParam);
    const int index = CommandTarget(dialog, LOWORD(wParam), lParam, notification);
    if (index < 0 || index >= dialog.Count()) return;
    ControlRecord& control = dialog[index];
    switch (control.kind) {
        case EditBox:
        case MultilineBox:
            if (notification == EN_SETFOCUS) {
                PlaceEditCaret(control, control.window);
            } else if (notification == EN_KILLFOCUS) {
                SendMessageW(control.window, EM_SETSEL, 0, 0);
            } else if (notification == EN_CHANGE) {
                RaiseDialogEvent(dialog, window, DialogEvent::EditText, index);
            }
            return;
        case RadioButton:
            if (notification == BN_CLICKED) OnRadioButton(dialog, window, index);
            return;
        case CheckBox:
            if (notification == BN_CLICKED) OnCheckBox(dialog, window, index);
            return;
        case FileListBox: {
            if (notification != LBN_SELCHANGE && notification != LBN_DBLCLK) return;
            const bool doubleClick = notification == LBN_DBLCLK;
            const auto event = doubleClick ? DialogEvent::FileListDoubleClick : DialogEvent::FileListSelect;
            if (RaiseDialogEvent(dialog, window, event, index) == ProcedureAnswer::Ended) return;
            OnFileListNotification(dialog, window, index, doubleClick);
            return;
        }
        case PushButton:
        case PictureButton:
            if (notification == BN_CLICKED) OnPushButton(dialog, window, index);
            return;
        case ItemBox:
            if (notification == LBN_SELCHANGE) RaiseDialogEvent(dialog, window, DialogEvent::ItemBoxSelect, index);
            if (notification == LBN_DBLCLK) RaiseDialogEvent(dialog, window, DialogEvent::ItemBoxDoubleClick, index);
            return;
        case DropListBox: OnDropList(dialog, window, index, notification); return;
        case Spinner:
            if (notification == EN_CHANGE) RaiseDialogEvent(dialog, window, DialogEvent::SpinnerChange, index);
            return;
        case MenuItem: RaiseDialogEvent(dialog, window, DialogEvent::MenuItemSelect, index); return;
        default: return;
    }
}

LRESULT OnDialogNotify(DialogRecord& dialog, HWND window, const NMHDR& header) {
    const int index = static_cast<int>(header.idFrom) - kControlIdBase;
    if (index < 0 || index >= dialog.Count()) return 0;
    switch (dialog[index].kind) {
        case Calendar: return OnCalendarNotify(dialog, window, index, header.code);
        case DateTime: return OnDateTimeNotify(dialog, window, index, header);
        case ReportView: return OnReportViewNotify(dialog, window, index, header);
        default: return 0;
    }
}

void OnDialogResize(DialogRecord& dialog, HWND window, int tolerance, const RECT& client) {
    const LONG units = GetDialogBaseUnits();
    const int32_t width = MulDiv(client.right - client.left, 4, LOWORD(units));
    const int32_t height = MulDiv(client.bottom - client.top, 8, HIWORD(units));
    const int32_t dx = width - dialog.clientWidthDu, dy = height - dialog.clientHeightDu;
    if (std::abs(dx) <= tolerance && std::abs(dy) <= tolerance) return;
    dialog.clientWidthDu = width;
    dialog.clientHeightDu = height;
    dialog.resizeDeltaX = dx;
    dialog.resizeDeltaY = dy;
    if (!dialog.eventEnabled[static_cast<int>(DialogEvent::Resize)]) return;
    Context& ctx = dialog.ctx;
    ScopedCell information(ctx);
    if (!SetText(ctx, information, Format("%d %d %d %d", dx, dy, width, height))) {
        DialogFail(ctx, Error::OutOfStringMemory);
        return;
    }
    if (dialog.Count() > 0) dialog.deferredPositions = BeginDeferWindowPos(dialog.Count());
    RaiseDialogEvent(dialog, window, DialogEvent::Resize, -1, &information);
    // Carried out even when the dialog has ended, which also frees what was queued.
    if (const HDWP pending = std::exchange(dialog.deferredPositions, nullptr)) EndDeferWindowPos(pending);
}

}  // namespace tav
