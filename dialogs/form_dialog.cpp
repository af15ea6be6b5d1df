// DialogBox: a form file of at most 60 columns by 21 lines whose bracketed fields become controls bound by name to
// script variables; everything outside the brackets is painted as fixed-pitch text.
#include "base/paths.h"
#include "dialogs/legacy_dialog.h"
#include "dialogs/window_text.h"
#include "engine/boxes.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"
#include "engine/variables.h"

namespace tav {
namespace {

using enum LegacyKind;

constexpr int kMaxColumns = 60, kMaxRows = 21, kMinWidth = 25;
constexpr size_t kBlockSize = 2050;
constexpr size_t kMaxTitle = 2049;
constexpr size_t kMaxNameScan = 30;
constexpr char kEndOfFile = 0x1A;
constexpr DWORD kFormStyle = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The file's text as lines: LF ends one, CR is dropped, and Ctrl-Z ends the block of 2050 bytes it stands in.
std::optional<std::vector<std::string>> ReadFormLines(Context& ctx, CStr file) {
    const auto found = LocateFile<char>(file);
    if (!found) return std::nullopt;
    KernelHandle handle(CreateFileA(found->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return std::nullopt;
    std::vector<std::string> lines(1);
    char block[kBlockSize];
    DWORD got = 0;
    for (;;) {
        if (!ReadFile(handle.get(), block, kBlockSize, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        const std::string_view bytes(block, got);
        for (const char c : bytes.substr(0, bytes.find(kEndOfFile))) {
            if (c == '\n') {
                lines.emplace_back();
            } else if (c != '\r') {
                lines.back() += c;
            }
        }
    }
    (void)ctx;
    return lines;
}

// The column (from 1) of the last character that is not blank; 0 for a blank line.
int LastUsedColumn(std::string_view line) {
    for (size_t at = line.size(); at > 0; --at) {
        if (!IsBlank(line[at - 1])) return static_cast<int>(at);
    }
    return 0;
}

bool MeasureForm(LegacyDialog& dialog, const std::vector<std::string>& lines) {
    int width = 0, height = 0;
    for (size_t row = 0; row < lines.size(); ++row) {
        const int last = LastUsedColumn(lines[row]);
        if (last == 0) continue;
        if (last > kMaxColumns || row >= static_cast<size_t>(kMaxRows)) return false;
        width = std::max(width, last);
        height = static_cast<int>(row);
    }
    dialog.formWidth = std::clamp(width, kMinWidth, kMaxColumns);
    dialog.formHeight = height;
    dialog.grid.assign(static_cast<size_t>(kMaxRows), std::string(kMaxColumns + 1, ' '));
    for (int row = 0; row <= height && row < static_cast<int>(lines.size()); ++row) {
        const std::string& line = lines[static_cast<size_t>(row)];
        for (int column = 0; column <= dialog.formWidth && column < static_cast<int>(line.size()); ++column) {
            dialog.grid[static_cast<size_t>(row)][static_cast<size_t>(column)] = line[static_cast<size_t>(column)];
        }
    }
    return true;
}

LegacyKind KindOfMarker(char marker) {
    switch (marker) {
        case '#': return EditBox;
        case '^': return RadioButton;
        case '+': return CheckBox;
        case '$': return VaryText;
        case '\\': return FileListBox;
        default: return StaticText;
    }
}

// One closed field: its text, its closing column and its row.
void AddFormControl(LegacyDialog& dialog, const std::string& text, int closing, int row) {
    LegacyControl control;
    const int length = static_cast<int>(text.size());
    control.x = closing - length;
    control.y = row;
    control.width = length;
    const size_t found = text.find_first_of("#^+$\\");
    const size_t marker = found < kMaxNameScan ? found : std::string::npos;
    control.value = '0';
    if (marker == std::string::npos) {
        control.kind = StaticText;
        control.name = "*";
        control.text.assign(text.begin(), text.end());
    } else {
        control.kind = KindOfMarker(text[marker]);
        control.name = text.substr(0, marker);
        if (control.kind == RadioButton || control.kind == CheckBox) {
            control.value = marker + 1 < text.size() ? static_cast<unsigned char>(text[marker + 1]) : 0;
            control.text = marker + 2 < text.size() ? text.substr(marker + 2) : std::string();
        } else if (control.kind == FileListBox) {
            const size_t column = static_cast<size_t>(control.x) + marker;
            int rows = 0;
            for (int at = row; at <= dialog.formHeight; ++at) {
                if (dialog.grid[static_cast<size_t>(at)][column] == '\\') ++rows;
            }
            control.value = static_cast<int16_t>('0' + rows);
            if (FindLegacyControl(dialog, FileListBox, control.name) != kLegacyNoLink) return;
        }
    }
    dialog.controls.push_back(std::move(control));
}

// The fields of every row; the painted copy of the form has them blanked out, brackets and all.
void ScanFields(LegacyDialog& dialog) {
    dialog.painted = dialog.grid;
    for (int row = 0; row <= dialog.formHeight; ++row) {
        const std::string& line = dialog.grid[static_cast<size_t>(row)];
        std::string& shown = dialog.painted[static_cast<size_t>(row)];
        int open = -1;
        for (int column = 0; column <= dialog.formWidth; ++column) {
            const char c = line[static_cast<size_t>(column)];
            if (open < 0) {
                if (c == '[') open = column;
                continue;
            }
            const bool atEdge = column == dialog.formWidth && c != ']';
            if (c != ']' && !atEdge) continue;
            const std::string text(line.begin() + open + 1, line.begin() + column);
            if (dialog.Count() < kLegacyMaxControls) AddFormControl(dialog, text, column, row);
            const int last = atEdge ? column - 1 : column;
            for (int at = open; at <= last; ++at) shown[static_cast<size_t>(at)] = ' ';
            open = -1;
        }
    }
}

HWND MakeChild(LegacyDialog& dialog, HWND window, int index, DWORD extended, const char* className,
               const std::string& text, DWORD style, int height) {
    const LegacyControl& control = dialog.controls[static_cast<size_t>(index)];
    return CreateWindowExA(extended, className, text.c_str(), style, dialog.baseX * (control.x + 1),
                           dialog.rowPitch * control.y + 3 * GetSystemMetrics(SM_CYBORDER),
                           dialog.baseX * (control.width + 2), height, window,
                           IntToPointer<HMENU>(index + kLegacyIdBase), OwnModule(), nullptr);
}

std::string VariableText(Context& ctx, const std::string& name) { return GetVarText(ctx, name).value_or(""); }

void MakeRadioGroup(LegacyDialog& dialog, HWND window, int first) {
    Context& ctx = dialog.ctx;
    const std::string& name = dialog.controls[static_cast<size_t>(first)].name;
    const std::string chosen = VariableText(ctx, name);
    for (int at = first; at < dialog.Count(); ++at) {
        const LegacyControl& button = dialog.controls[static_cast<size_t>(at)];
        if (button.kind != RadioButton || !EqualsNoCase(button.name, name)) continue;
        const DWORD style = at == first ? 0x50030004 : 0x50010004;
        const HWND made = MakeChild(dialog, window, at, 0, "BUTTON", button.text, style, dialog.ctlHeight);
        const bool checked = (!chosen.empty() && static_cast<unsigned char>(chosen[0]) == button.value) ||
                             (at == first && (chosen.empty() || chosen[0] == '0'));
        SendMessageA(made, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void CreateFormControls(LegacyDialog& dialog, HWND window) {
    Context& ctx = dialog.ctx;
    const int border = GetSystemMetrics(SM_CYBORDER);
    for (int at = 0; at < dialog.Count(); ++at) {
        LegacyControl& control = dialog.controls[static_cast<size_t>(at)];
        switch (control.kind) {
            case StaticText:
                MakeChild(dialog, window, at, 0, "STATIC", control.text, 0x50020000, dialog.ctlHeight);
                break;
            case VaryText:
                MakeChild(dialog, window, at, 0, "STATIC", VariableText(ctx, control.name), 0x50020000,
                          dialog.ctlHeight);
                break;
            case EditBox: {
                // No automatic scrolling: the text cannot grow beyond the field.
                const bool password = control.name.size() >= 3 && StartsWithNoCase(control.name, "PW_");
                control.link = FindLegacyControl(dialog, FileListBox, control.name);
                MakeChild(dialog, window, at, WS_EX_CLIENTEDGE, "EDIT", VariableText(ctx, control.name),
                          0x50830000 | (password ? ES_PASSWORD : 0), dialog.ctlHeight);
                break;
            }
            case RadioButton:
                if (FindLegacyControl(dialog, RadioButton, control.name) == at) MakeRadioGroup(dialog, window, at);
                break;
            case CheckBox: {
                const std::string value = VariableText(ctx, control.name);
                const HWND made =
                    MakeChild(dialog, window, at, 0, "BUTTON", control.text, 0x50030002, dialog.ctlHeight);
                const bool checked = !value.empty() && value[0] != '0';
                SendMessageA(made, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
                break;
            }
            case FileListBox: {
                dialog.currentMask = GetVarText(ctx, control.name).value_or("*.*");
                control.link = FindLegacyControl(dialog, VaryText, control.name);
                control.editLink = FindLegacyControl(dialog, EditBox, control.name);
                const int rows = control.value - '0';
                MakeChild(dialog, window, at, WS_EX_CLIENTEDGE, "LISTBOX", "Files", 0x50A30003,
                          dialog.rowPitch * rows - 2 * border);
                break;
            }
            default: break;
        }
    }
    for (int at = 0; at < dialog.Count(); ++at) {
        if (dialog.controls[static_cast<size_t>(at)].kind != FileListBox) continue;
        std::string pathMask = dialog.currentMask;
        FillLegacyFileList(dialog, window, pathMask, at);
        dialog.currentMask = pathMask;
    }
}

void MakeOkCancel(LegacyDialog& dialog, HWND window) {
    const int top =
        dialog.rowPitch * (dialog.formHeight + 1) + dialog.captionHeight / 2 + 3 * GetSystemMetrics(SM_CYBORDER);
    const int width = 10 * dialog.baseX;
    CreateWindowExA(0, "BUTTON", "", 0x50030001, dialog.baseX * ((dialog.formWidth - 16) / 3), top, width,
                    dialog.ctlHeight, window, IntToPointer<HMENU>(IDOK), OwnModule(), nullptr);
    CreateWindowExA(0, "BUTTON", "", 0x50010000, dialog.baseX * ((2 * dialog.formWidth - 32) / 3 + 10), top, width,
                    dialog.ctlHeight, window, IntToPointer<HMENU>(IDCANCEL), OwnModule(), nullptr);
    ApplyButtonNames<char>(dialog.ctx, window);
}

bool OnCreate(LegacyDialog& dialog, HWND window) {
    Context& ctx = dialog.ctx;
    dialog.controls.clear();
    ScanFields(dialog);
    MakeOkCancel(dialog, window);
    CenterWindow(window);
    CreateFormControls(dialog, window);
    if (ctx.options.soundsOn) PlayEventSound(ctx, "SystemQuestion");
    if (ctx.options.foregroundMethodOwn > 0) ForceForeground(ctx, window);
    SetLegacyFocus(dialog, window);
    return true;
}

void Collect(LegacyDialog& dialog, HWND window) {
    Context& ctx = dialog.ctx;
    dialog.result = 1;
    bool stays = false;
    for (int at = 0; at < dialog.Count(); ++at) {
        const LegacyControl& control = dialog.controls[static_cast<size_t>(at)];
        const int id = at + kLegacyIdBase;
        const bool checked = IsDlgButtonChecked(window, id) == BST_CHECKED;
        const std::string value(1, static_cast<char>(control.value));
        switch (control.kind) {
            case EditBox:
                if (control.link == kLegacyNoLink) SetVar(ctx, control.name, ControlText<char>(GetDlgItem(window, id)));
                break;
            case RadioButton:
                if (checked) SetVar(ctx, control.name, std::string_view(value));
                break;
            case CheckBox: SetVar(ctx, control.name, std::string_view(checked ? value : "0")); break;
            case FileListBox: stays |= CollectFileList(dialog, window, at); break;
            default: break;
        }
    }
    if (!stays) DestroyWindow(window);
}

void OnCommand(LegacyDialog& dialog, HWND window, int id, int notification) {
    if (id == IDCANCEL) {
        dialog.result = 0;
        DestroyWindow(window);
        return;
    }
    if (id == IDOK) {
        Collect(dialog, window);
        return;
    }
    const LegacyControl* control = dialog.ById(id);
    if (!control) return;
    const int index = id - kLegacyIdBase;
    switch (control->kind) {
        case RadioButton: CheckRadioInGroup(dialog, window, index); break;
        case CheckBox: ToggleCheckBox(window, index); break;
        case FileListBox: OnFileListClick(dialog, window, index, notification); break;
        default: break;
    }
}

void Paint(LegacyDialog& dialog, HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    const HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
    if (dialog.ctx.options.prettyDialogs) {
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
    } else {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        SetBkMode(dc, OPAQUE);
    }
    const int border = GetSystemMetrics(SM_CYBORDER);
    for (int row = 0; row <= dialog.formHeight; ++row) {
        const std::string& line = dialog.painted[static_cast<size_t>(row)];
        TextOutA(dc, 2 * dialog.baseX, dialog.rowPitch * row + 2 * border + dialog.textTop, line.c_str(),
                 dialog.formWidth + 1);
    }
    SelectObject(dc, old);
    EndPaint(window, &paint);
}

LRESULT Dispatch(LegacyDialog& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: OnCommand(dialog, window, LOWORD(wParam), HIWORD(wParam)); return 0;
        case WM_PAINT: Paint(dialog, window); return 0;
        case WM_ACTIVATE:
            if (wParam) SetLegacyFocus(dialog, window);
            break;
        case WM_CLOSE:  // the system menu's Close is a Cancel
            dialog.result = 0;
            DestroyWindow(window);
            return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

extern "C" LRESULT CALLBACK MyDialogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return LegacyWindowProc(window, message, wParam, lParam, OnCreate, Dispatch);
}

int32_t DialogBoxForm(Context& ctx, CStr title, CStr file) {
    LegacyDialog dialog(ctx);
    dialog.form = true;
    const int32_t blocking = AllowUserInput(ctx, true);
    const auto lines = ReadFormLines(ctx, file);
    if (!lines) return ctx.Fail(Error::DialogBoxOpenFailed);
    if (!MeasureForm(dialog, *lines)) return ctx.Fail(Error::DialogBoxTooLarge);

    const std::string caption(title.substr(0, kMaxTitle));
    dialog.result = 1;
    ForceForeground(ctx, ctx.host.mainWindow);
    const int width = dialog.baseX * (dialog.formWidth + 4) + 2 * GetSystemMetrics(SM_CXBORDER);
    const int height =
        dialog.rowPitch * (dialog.formHeight + 3) + 2 * GetSystemMetrics(SM_CYBORDER) + dialog.captionHeight;
    const HWND window = MakeLegacyWindow(dialog, "tm9wcdlg", caption, kFormStyle, {0, 0}, {width, height});
    if (!window) return ctx.Fail(Error::DialogWindowFailed);
    if (!RunLegacyLoop(dialog, window)) return 0;
    if (dialog.result == 0) return ctx.Fail(Error::Cancel);
    if (blocking != -1) AllowUserInput(ctx, blocking);
    return dialog.result;
}

namespace {

bool DialogBoxBuiltin(Call& call) {
    if (IsModernDialogOnly(call.ctx)) return call.Fail(Error::Internal);
    const int32_t result = DialogBoxForm(call.ctx, call.Str(1), call.Str(2));
    return !call.ctx.Failed() && call.Return(result);
}

}  // namespace

extern const BuiltinTable kFormDialogBuiltins = {
    {Keyword::DialogBox, DialogBoxBuiltin},
};

}  // namespace tav
