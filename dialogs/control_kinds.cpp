// The table of control kinds and what every constructor has in common.
#include <commctrl.h>

#include "base/number_text.h"
#include "dialogs/controls.h"
#include "dialogs/menus.h"
#include "dialogs/template.h"
#include "engine/conversions.h"
#include "engine/variables.h"

namespace tav {
namespace {

using enum ControlKind;

// Kinds without a constructor here (COM controls, menus, the report view) stop the dialog with an error of their
// own when they are made.
constexpr ControlKindRow kKinds[kControlKindCount] = {
    {None, 0, 0, nullptr, nullptr},
    {StaticText, 0x3E1, 0x603, CreateStaticText, L"Static"},
    {EditBox, 0x3E5, 0x185B, CreateEditBox, L"Edit"},
    {RadioButton, 0x3ED, 0x3, CreateRadioButton, L"Button"},
    {CheckBox, 0x3ED, 0x3, CreateCheckBox, L"Button"},
    {VaryText, 0x3E5, 0x603, CreateVaryText, L"Static"},
    {FileListBox, 0x3F4, 0x103, CreateFileListBox, L"ListBox"},
    {PushButton, 0x3E9, 0x20A3, CreatePushButton, L"Button"},
    {ItemBox, 0x3F4, 0x103, CreateItemBox, L"ListBox"},
    {PictureButton, 0x30B, 0x20A3, CreatePushButton, L"Button"},
    {Picture, 0x303, 0x3, CreatePicture, L"Static"},
    {DropListBox, 0x3F4, 0x7, CreateDropListBox, L"ComboBox"},
    {MultilineBox, 0x3E5, 0x184B, CreateEditBox, L"Edit"},
    {GroupBox, 0x3E1, 0x3, CreateGroupBox, L"Button"},
    {Calendar, 0x325, 0x3, CreateCalendar, L"SysMonthCal32"},
    {Spinner, 0x3F4, 0xB, CreateSpinner, L"msctls_updown32"},
    {ComControl, 0x7E1, 0x4001, nullptr, L"TavComWin"},
    {MenuBar, 0, 0, CreateMenuBar, nullptr},
    {MenuItem, 0x1A01, 0x78003, CreateMenuItem, nullptr},
    {ReportView, 0x23E4, 0x1FF80003, CreateReportView, L"SysListView32"},
    {DateTime, 0x3E5, 0x28000003, CreateDateTime, L"SysDateTimePick32"},
};

// What a bit does to the window style of a kind that accepts it.
struct StyleRule {
    uint32_t bit;
    DWORD set;
    DWORD clear;
};

constexpr StyleRule kStyleRules[] = {
    {kCsReadOnly, ES_READONLY, 0},
    {kCsPassword, ES_PASSWORD, 0},
    {kCsDigits, ES_NUMBER, 0},
    {kCsFlat, BS_FLAT, 0},
    {kCsNoAdjust, LBS_NOINTEGRALHEIGHT, 0},
    {kCsCenter, SS_CENTER, SS_RIGHT},
    {kCsRight, SS_RIGHT, SS_CENTER},  // after the centre, so that it wins
    {kCsNoHeader, LVS_NOCOLUMNHEADER, 0},
    {kCsSingleSel, LVS_SINGLESEL, 0},
    {kCsColumnEdit, LVS_EDITLABELS, 0},
    {kCsSpinner, DTS_UPDOWN, 0},
};

}  // namespace

const ControlKindRow& KindRow(ControlKind kind) {
    const int row = static_cast<int>(kind);
    return kKinds[row >= 0 && row < kControlKindCount ? row : 0];
}

void ControlWindowStyle(DWORD& windowStyle, uint32_t bits, ControlKind kind) {
    const uint32_t accepted = KindRow(kind).styles;
    bits &= accepted;
    if (bits & kCsInvisible) {
        windowStyle &= ~WS_VISIBLE;
        if (accepted & kCsDisabled) windowStyle |= WS_DISABLED;
    } else {
        windowStyle |= WS_VISIBLE;
    }
    if (bits & kCsDisabled) {
        windowStyle |= WS_DISABLED;
    } else if (!(bits & kCsInvisible)) {
        windowStyle &= ~WS_DISABLED;
    }
    if (kind == DropListBox) windowStyle |= bits & kCsListOnly ? CBS_DROPDOWNLIST : CBS_DROPDOWN;
    if (kind == DateTime && (bits & kCsCheckBox)) windowStyle |= DTS_SHOWNONE;
    for (const StyleRule& rule : kStyleRules) {
        if (bits & rule.bit) windowStyle = (windowStyle & ~rule.clear) | rule.set;
    }
}

DWORD BaseControlStyle(const ControlRecord& control, DWORD base) {
    DWORD style = base | (control.inGroupBox ? 0 : WS_GROUP);
    ControlWindowStyle(style, control.style, control.kind);
    return style;
}

HWND CreateControlWindow(DialogRecord& dialog, DWORD extendedStyle, const ControlRecord& control, const wchar_t* text,
                         DWORD style, HWND parent, int index) {
    if (!dialog.wide) return nullptr;
    return CreateWindowExW(extendedStyle, KindRow(control.kind).windowClass, text, style, control.x, control.y,
                           control.width, control.height, parent, IntToPointer<HMENU>(index + kControlIdBase),
                           OwnModule(), nullptr);
}

void SetDefaultGuiFont(HWND window, const ControlRecord& control) {
    const HFONT font = control.font ? control.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

bool ControlWindowFailed(Context& ctx, std::string_view contextName) {
    ReportSystemError(ctx, GetLastError(), contextName);
    return ctx.Fail(Error::DialogWindowFailed);
}

HBRUSH DefaultControlBrush(ControlKind kind) {
    switch (kind) {
        case StaticText:
        case RadioButton:
        case CheckBox:
        case VaryText: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        case PushButton:
        case PictureButton:
        case GroupBox: return GetSysColorBrush(COLOR_BTNFACE);
        default: return GetSysColorBrush(COLOR_WINDOW);
    }
}

int ControlIndexFromWindow(const DialogRecord& dialog, HWND window) {
    if (!window) return -1;
    for (int index = 0; index < dialog.Count(); ++index) {
        const ControlRecord& control = dialog[index];
        if (control.window == window) return index;
        if (control.kind == Spinner && control.window &&
            reinterpret_cast<HWND>(SendMessageW(control.window, UDM_GETBUDDY, 0, 0)) == window) {
            return index;
        }
    }
    // A window inside a control, such as the edit of a drop list, stands for that control.
    const HWND parent = GetParent(window);
    if (!parent || parent == dialog.window) return -1;
    for (int index = 0; index < dialog.Count(); ++index) {
        if (dialog[index].window == parent) return index;
    }
    return -1;
}

bool ReadControlVariable(Context& ctx, const ControlRecord& control, std::wstring& text, bool& exists,
                         bool narrowWhenMissing) {
    const VarEntry* variable = FindVariable(ctx, control.variable);
    exists = variable != nullptr;
    if (!exists) {
        text.clear();
        return narrowWhenMissing ? SetVar(ctx, control.variable, std::string_view())
                                 : SetVar(ctx, control.variable, std::wstring_view());
    }
    auto value = ValueText<wchar_t>(ctx, *variable);
    if (!value) {
        DialogError(ctx, Error::NotConvertibleToString, control.variable);
        return ctx.FailUnlessFailed(Error::NotConvertibleToString);
    }
    text = std::move(*value);
    return true;
}

int32_t ReadControlVariableInt(Context& ctx, const ControlRecord& control) {
    const auto text = GetVarText(ctx, control.variable);
    if (!text) {
        SetVar(ctx, control.variable, std::wstring_view());
        return 0;
    }
    return StringToLong(*text);
}

int PlaceInTabOrder(int slot, std::vector<std::unique_ptr<ControlRecord>>& slots,
                    std::unique_ptr<ControlRecord> record) {
    const int count = static_cast<int>(slots.size());
    if (count == 0) return -1;
    slot = std::clamp(slot, 0, count - 1);
    for (int at = slot; at < count; ++at) {
        if (!slots[at]) {
            slots[at] = std::move(record);
            return at;
        }
    }
    // Close up the nearest gap before the slot and take the last place.
    for (int gap = slot - 1; gap >= 0; --gap) {
        if (slots[gap]) continue;
        for (int at = gap; at < count - 1; ++at) slots[at] = std::move(slots[at + 1]);
        slots[count - 1] = std::move(record);
        return count - 1;
    }
    return -1;
}

}  // namespace tav
