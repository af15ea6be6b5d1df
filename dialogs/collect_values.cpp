// The values of the controls, written into their variables when the dialog ends.
#include <commctrl.h>

#include "base/calendar.h"
#include "base/number_text.h"
#include "base/paths.h"
#include "dialogs/controls.h"
#include "dialogs/dialog_window.h"
#include "dialogs/live_requests.h"
#include "dialogs/template.h"
#include "dialogs/window_text.h"
#include "engine/variables.h"

namespace tav {
namespace {

using enum ControlKind;

constexpr size_t kMaxFileText = 2050;

std::optional<std::wstring> WindowText(HWND window) {
    try {
        const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
        std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, 0);
        text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
        return text;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool CollectItemBox(DialogRecord& dialog, const ControlRecord& control) {
    Context& ctx = dialog.ctx;
    const HWND list = control.window;
    std::wstring value;
    if (GetWindowLongW(list, GWL_STYLE) & LBS_EXTENDEDSEL) {
        const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
        if (count > 0) {
            std::vector<int> selected(static_cast<size_t>(count));
            if (SendMessageW(list, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(selected.data())) != count) {
                return DialogFail(ctx, Error::AskSelectionFailed, control.variable);
            }
            for (size_t i = 0; i < selected.size(); ++i)
                value += (i ? L"\t" : L"") + ListItemText<wchar_t>(list, selected[i]);
        }
    } else if (const LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0); at != LB_ERR) {
        value = ListItemText<wchar_t>(list, at);
    }
    return SetVar(ctx, control.variable, value);
}

bool CollectSpinner(Context& ctx, const ControlRecord& control) {
    const LRESULT position = SendMessageW(control.window, UDM_GETPOS, 0, 0);
    if (HIWORD(position)) return SetVar(ctx, control.variable, std::wstring_view());
    return SetVar(ctx, control.variable, static_cast<int32_t>(static_cast<int16_t>(LOWORD(position))));
}

bool CollectDate(Context& ctx, const ControlRecord& control) {
    SYSTEMTIME time{};
    bool valid;
    if (control.kind == Calendar) {
        valid = SendMessageW(control.window, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&time));
        time.wHour = time.wMinute = time.wSecond = 0;
    } else {
        valid = SendMessageW(control.window, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) == GDT_VALID;
    }
    if (!valid) return SetVar(ctx, control.variable, std::wstring_view());
    const YmdHms fields{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
    return SetVar(ctx, control.variable, Widen(FormatYmdHms(fields, ctx.options.fourDigitYears)));
}

// A new pattern typed into the file list's edit box: the list shows it, and the dialog stays.
void ListNewPattern(DialogRecord& dialog, HWND window, int listIndex, const std::wstring& typed) {
    const ControlRecord& list = dialog[listIndex];
    std::wstring mask(FileNameOf(typed));
    std::erase(mask, L' ');
    if (mask.empty()) mask = L"*.*";
    dialog.fileMask = dialog.lastFileMask = mask;
    SetWindowTextW(dialog[list.linkB].window, mask.c_str());
    std::wstring pattern = typed.empty() ? mask : typed;
    FillFileListBox(dialog.ctx, window, pattern, listIndex + kControlIdBase,
                    list.linkA >= 0 ? list.linkA + kControlIdBase : 0, kFileListAttributes);
    // A transparent path text shows the dialog behind it, which must be painted again under the new path.
    if (list.linkA >= 0 && dialog[list.linkA].backColor == -1) InvalidateInDialog(window, dialog[list.linkA], false);
}

// The file list's variable: what the edit box names, else the list's own choice. False keeps the dialog open.
bool CollectFileList(DialogRecord& dialog, HWND window, int listIndex) {
    Context& ctx = dialog.ctx;
    const ControlRecord& list = dialog[listIndex];
    const bool needsFile = ctx.options.fileListNeedsFile;
    if (list.linkB >= 0 && dialog[list.linkB].window) {
        std::wstring typed = WindowText(dialog[list.linkB].window).value_or(L"").substr(0, kMaxFileText);
        const bool wildcard = HasWildcard(typed);
        if (wildcard && typed != dialog.lastFileMask) {
            ListNewPattern(dialog, window, listIndex, typed);
            return false;
        }
        if (!wildcard && !typed.empty()) {
            if (!SetVar(ctx, list.variable, typed)) return false;
            RememberDriveDirectory();
            return true;
        }
        if (typed.empty() && needsFile) {
            ListNewPattern(dialog, window, listIndex, typed);
            return false;
        }
    }
    std::wstring selection;
    if (FileListBoxSelect(window, selection, listIndex + kControlIdBase)) {
        MoveFileList(dialog, window, listIndex, selection, true);
        return false;
    }
    if (!selection.empty() && FileExists(selection) == Presence::Present) return SetVar(ctx, list.variable, selection);
    SetVar(ctx, list.variable, std::string_view("NOFILESELECTED"));
    return !needsFile;
}

bool CollectOne(DialogRecord& dialog, HWND window, int index, bool& stays) {
    Context& ctx = dialog.ctx;
    const ControlRecord& control = dialog[index];
    if (!control.window) return true;
    switch (control.kind) {
        case EditBox:
        case MultilineBox:
        case DropListBox: {
            if (control.kind != DropListBox && control.linkA != kNoLink) return true;
            const auto text = WindowText(control.window);
            if (!text) return ctx.Fail(Error::ArrayNoMemory);
            return SetVar(ctx, control.variable, *text);
        }
        case RadioButton: return control.state != 1 || SetVar(ctx, control.variable, control.value);
        case CheckBox: {
            if (control.state != 1) return true;
            const int32_t bits = StringToLong(GetVarText(ctx, control.variable).value_or(""));
            return SetVar(ctx, control.variable, bits | control.value);
        }
        case FileListBox: stays = !CollectFileList(dialog, window, index); return !ctx.Failed();
        case ItemBox: return CollectItemBox(dialog, control);
        case Calendar:
        case DateTime: return CollectDate(ctx, control);
        case Spinner: return CollectSpinner(ctx, control);
        case ReportView: return CollectReportView(dialog, dialog[index]);
        default: return true;
    }
}

}  // namespace

bool CollectControlValues(DialogRecord& dialog, HWND window) {
    Context& ctx = dialog.ctx;
    for (const auto& control : dialog.controls) {
        if (control->kind == CheckBox && !SetVar(ctx, control->variable, 0)) return false;
    }
    bool stays = false;
    for (int index = 0; index < dialog.Count(); ++index) {
        if (!CollectOne(dialog, window, index, stays)) return false;
    }
    return !stays;
}

}  // namespace tav
