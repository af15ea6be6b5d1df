// @cs bits changed while the dialog runs: the record keeps what the script last set, and the window follows.
#include <commctrl.h>

#include "com/control/host.h"
#include "dialogs/controls.h"
#include "dialogs/menus.h"

namespace tav {
namespace {

using enum ControlKind;

// The bits whose live change is a window style of their own.
struct LiveStyle {
    uint32_t bit;
    DWORD windowStyle;
};

constexpr LiveStyle kLiveWindowStyles[] = {
    {kCsDigits, ES_NUMBER},
    {kCsFlat, BS_FLAT},
    {kCsNoHeader, LVS_NOCOLUMNHEADER},
    {kCsSingleSel, LVS_SINGLESEL},
    {kCsColumnEdit, LVS_EDITLABELS},
};

struct LiveExtendedStyle {
    uint32_t bit;
    DWORD listViewStyle;
};

constexpr LiveExtendedStyle kLiveListViewStyles[] = {
    {kCsGrid, LVS_EX_GRIDLINES},
    {kCsFullSel, LVS_EX_FULLROWSELECT},
    {kCsCheckBox, LVS_EX_CHECKBOXES},
};

void SetWindowStyleBits(HWND window, DWORD bits, bool on) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    SetWindowLongW(window, GWL_STYLE, on ? style | bits : style & ~bits);
}

// Alignment of a text: centre and right exclude each other. The one just added wins (right when both are), and
// removing one leaves the other as the record has it.
void ApplyAlignment(HWND window, uint32_t style, uint32_t bits, bool add) {
    LONG windowStyle = GetWindowLongW(window, GWL_STYLE) & ~(SS_CENTER | SS_RIGHT);
    const uint32_t wanted = add ? bits : style;
    if (wanted & kCsRight) {
        windowStyle |= SS_RIGHT;
    } else if (wanted & kCsCenter) {
        windowStyle |= SS_CENTER;
    }
    SetWindowLongW(window, GWL_STYLE, windowStyle);
}

void ApplyToWindow(DialogRecord& dialog, ControlRecord& control, HWND window, uint32_t bits, bool add) {
    const bool acceptsDisabled = AcceptsStyle(control.kind, kCsDisabled);
    if (bits & kCsInvisible) {
        ShowWindow(window, add ? SW_HIDE : SW_SHOWNA);
        if (acceptsDisabled) EnableWindow(window, add ? FALSE : !(control.style & kCsDisabled));
    }
    if (bits & kCsDisabled) EnableWindow(window, !add && !(control.style & kCsInvisible && acceptsDisabled));
    if (bits & kCsReadOnly) SendMessageW(window, EM_SETREADONLY, add, 0);
    if (bits & kCsPassword) SendMessageW(window, EM_SETPASSWORDCHAR, add ? L'*' : 0, 0);
    if (bits & (kCsCenter | kCsRight)) ApplyAlignment(window, control.style, bits, add);
    for (const LiveStyle& row : kLiveWindowStyles) {
        if (bits & row.bit) SetWindowStyleBits(window, row.windowStyle, add);
    }
    if (control.kind == ReportView) {
        for (const LiveExtendedStyle& row : kLiveListViewStyles) {
            if (bits & row.bit)
                SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, row.listViewStyle, add ? row.listViewStyle : 0);
        }
    }
    if (bits & kCsDefButton) {
        if (add) {
            if (dialog.defaultButton && dialog.defaultButton != &control) {
                dialog.defaultButton->state &= ~kButtonDefault;
                if (dialog.defaultButton->window)
                    SendMessageW(dialog.defaultButton->window, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            }
            dialog.defaultButton = &control;
            control.state |= kButtonDefault;
        } else {
            if (dialog.defaultButton == &control) dialog.defaultButton = nullptr;
            control.state &= ~kButtonDefault;
        }
        SendMessageW(window, BM_SETSTYLE, add ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

}  // namespace

bool ChangeControlStyle(HWND dialogWindow, DialogRecord& dialog, ControlRecord& control, int index, bool add,
                        uint32_t bits) {
    bits &= KindRow(control.kind).styles;
    // A separator or a column break stays as the item was made.
    if (control.kind == MenuItem) bits &= ~(kCsMenuSep | kCsMenuBreak);
    if (!bits) return false;
    if (add) {
        control.style |= bits;
        // One caret side replaces the other; both at once stay as a template may give them.
        const uint32_t caret = bits & (kCsCurLeft | kCsCurRight);
        if (caret == kCsCurLeft) control.style &= ~kCsCurRight;
        if (caret == kCsCurRight) control.style &= ~kCsCurLeft;
    } else {
        control.style &= ~bits;
    }
    if (control.kind == MenuItem) return UpdateMenuItem(dialog, dialogWindow, index);
    if (!control.window) return true;
    if (control.kind == ComControl && (bits & kCsActiveContent)) ComSetControlSecurityOption(control.window, add);
    if (control.kind != Spinner) {
        ApplyToWindow(dialog, control, control.window, bits, add);
        return true;
    }
    // The up-down follows the edit but is never read-only itself.
    ApplyToWindow(dialog, control, control.window, bits & ~kCsReadOnly, add);
    if (const HWND edit = reinterpret_cast<HWND>(SendMessageW(control.window, UDM_GETBUDDY, 0, 0))) {
        ApplyToWindow(dialog, control, edit, bits & (kCsInvisible | kCsDisabled | kCsReadOnly), add);
    }
    return true;
}

}  // namespace tav
