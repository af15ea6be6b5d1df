#include "host/error_box.h"

#include <commctrl.h>

#include "base/file_io.h"
#include "base/paths.h"
#include "engine/boxes.h"
#include "engine/message_pump.h"
#include "engine/user_functions.h"
#include "host/stack_listing.h"

namespace tav {
namespace {

// Controls of the error boxes
enum : int {
    kLabel = 100,
    kScriptFile = 101,
    kErrorText = 102,
    kLineInfo = 110,
    kFileInfo = 111,
    kDetail = 120,
    kHostInfo = 130,
    kMoreInfoButton = 131,
    kTracebackButton = 132,
    kSupportPageButton = 140,
};
constexpr int kStackList = 101;

constexpr UINT kFatalStyle = MB_ICONHAND | MB_SETFOREGROUND;
constexpr UINT kNotifyStyle = MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND;
constexpr UINT kMoreInfoStyle = MB_ICONEXCLAMATION | MB_SETFOREGROUND;
constexpr size_t kLongestHostTitle = 499;
constexpr int kFallbackLetterWidth = 16;

// The box keeps its context itself, which is exact even when several contexts share an owner; it is registered
// for its owner as every box is.
Context* ContextOf(HWND dialog) { return reinterpret_cast<Context*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

Context& Adopt(HWND dialog, LPARAM parameter) {
    Context& ctx = *reinterpret_cast<Context*>(parameter);
    SetWindowLongPtrA(dialog, DWLP_USER, parameter);
    DlgPointRegister(dialog, ctx);
    return ctx;
}

void SetText(HWND dialog, int id, const std::string& text) { SetDlgItemTextA(dialog, id, text.c_str()); }

std::string WindowTitle(HWND window, size_t limit) {
    std::string title(limit + 1, '\0');
    title.resize(GetWindowTextA(window, title.data(), static_cast<int>(title.size())));
    return title;
}

// The prefix and the path, the path shortened with "..." in its middle until both fit the control.
std::string FitPath(HWND control, const std::string& prefix, const std::string& path) {
    RECT room{};
    GetClientRect(control, &room);
    const HDC dc = GetDC(control);
    if (!dc) return prefix + path;
    const HGDIOBJ font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    const auto fits = [&](const std::string& text) {
        SIZE size{};
        return GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size) && size.cx <= room.right;
    };
    std::string shown = prefix + path;
    for (size_t cut = 1; !fits(shown) && cut < path.size(); ++cut) {
        const size_t keep = path.size() - cut;
        shown = prefix + path.substr(0, (keep + 1) / 2) + "..." + path.substr(path.size() - keep / 2);
    }
    SelectObject(dc, font);
    ReleaseDC(control, dc);
    return shown;
}

std::string Quoted(std::string_view name) { return '"' + std::string(name) + '"'; }

void FillPlace(Context& ctx, HWND dialog) {
    ErrorBoxState& box = *ctx.errorBox;
    const std::string routine =
        ctx.functions.current ? LoadMyString(Msg::Routine) + ' ' + Quoted(ctx.functions.current->Name()) : "";
    LineInfo info{.number = 0};
    if (const auto [script, offset] = ctx.Location(); script && script->IsReadable()) {
        info = script->GetScriptLineInfo(offset, ctx.run.fileName);
    }
    box.lineNumber = info.number ? std::to_string(info.number) : "";
    box.lineFile = info.file;

    const HWND lineControl = GetDlgItem(dialog, kLineInfo);
    const HWND fileControl = GetDlgItem(dialog, kFileInfo);
    const std::string of = ' ' + LoadMyString(Msg::Of) + ' ';
    const std::string in = LoadMyString(Msg::In) + ' ';
    const bool noMarker = info.fileTag == -1;
    std::string lineText;
    if (info.number) {
        lineText = LoadMyString(info.fileTag == 0 ? Msg::NearLine : Msg::OnLine) + ' ' + box.lineNumber;
        if (noMarker && !routine.empty()) {
            lineText += of + routine;
        } else if (!info.file.empty()) {
            lineText = FitPath(lineControl, lineText + of, info.file);
        }
    } else if (!info.file.empty()) {
        lineText = FitPath(lineControl, in, info.file);
    }
    SetText(dialog, kLineInfo, lineText);
    if (noMarker && !info.file.empty()) {
        SetText(dialog, kFileInfo, FitPath(fileControl, in, info.file));
    } else if (!routine.empty()) {
        SetText(dialog, kFileInfo, in + routine);
    }
}

void FillErrorBox(Context& ctx, HWND dialog) {
    const ErrorBoxState& box = *ctx.errorBox;
    const bool fatal = !GetDlgItem(dialog, IDCANCEL);
    const std::string label = LoadMyString(Msg::ErrorLabel);
    SetWindowTextA(dialog, (label + "  " + WindowTitle(ctx.host.mainWindow, kLongestHostTitle)).c_str());
    SetText(dialog, kLabel, label);
    SetText(dialog, kScriptFile, ctx.run.fileName);
    SetText(dialog, kErrorText, box.errorText);
    SetText(dialog, kDetail, box.detail);
    FillPlace(ctx, dialog);
    SetText(dialog, kHostInfo,
            ctx.host.title + "\r\n" + LoadMyString(Msg::VersionLabel) + ' ' + LoadMyString(Msg::Version));

    SetText(dialog, kMoreInfoButton, LoadMyString(Msg::ButtonMoreErrorInfo));
    EnableWindow(GetDlgItem(dialog, kMoreInfoButton), !ctx.error.additionalInfo.empty());
    SetText(dialog, kTracebackButton, LoadMyString(Msg::ButtonTraceback));
    if (fatal) {
        ApplyButtonNames<char>(ctx, dialog);
    } else {
        SetText(dialog, IDOK, LoadMyString(Msg::ButtonContinue));
        SetText(dialog, IDCANCEL, LoadMyString(Msg::ButtonExit));
    }
    SetText(dialog, kSupportPageButton, LoadMyString(Msg::ButtonSupportPage));
    ShowWindow(GetDlgItem(dialog, kSupportPageButton), box.browserFound ? SW_SHOW : SW_HIDE);

    CenterWindow(dialog);
    if (ctx.options.foregroundMethodOwn > 0) ForceForeground(ctx, dialog);
    SetFocus(GetDlgItem(dialog, IDOK));
}

// ---- The traceback

int LetterWidth(HWND dialog) {
    const HDC dc = GetDC(dialog);
    if (!dc) return kFallbackLetterWidth;
    const HGDIOBJ font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    SIZE size{};
    const bool measured = GetTextExtentPoint32A(dc, "W", 1, &size);
    SelectObject(dc, font);
    ReleaseDC(dialog, dc);
    return measured ? size.cx : kFallbackLetterWidth;
}

void AddColumns(HWND list, int letter) {
    constexpr struct {
        const char* title;
        int letters;
    } kColumns[] = {{"#", 3}, {"Type", 14}, {"Line#", 6}, {"Error Line", 32}, {"Source File", 256}};
    int index = 0;
    for (const auto& [title, letters] : kColumns) {
        LVCOLUMNA column{.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM,
                         .fmt = LVCFMT_LEFT,
                         .cx = letters * letter,
                         .pszText = const_cast<char*>(title),
                         .iSubItem = index};
        SendMessageA(list, LVM_INSERTCOLUMNA, index++, reinterpret_cast<LPARAM>(&column));
    }
}

void AddRow(HWND list, const std::array<std::string, 5>& cells) {
    LVITEMA item{.mask = LVIF_TEXT, .iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0))};
    item.pszText = const_cast<char*>(cells[0].c_str());
    item.iItem = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (int column = 1; column < 5; ++column) {
        item.iSubItem = column;
        item.pszText = const_cast<char*>(cells[column].c_str());
        SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void FillTraceback(Context& ctx, HWND dialog) {
    const ErrorBoxState& box = *ctx.errorBox;
    SetWindowTextA(dialog, LoadMyString(Msg::Traceback).c_str());
    const HWND list = GetDlgItem(dialog, kStackList);
    AddColumns(list, LetterWidth(dialog));
    const int32_t depth = ctx.structures.depth;
    for (int32_t i = 0; i < depth; ++i) {
        const StackLine line = DescribeStackFrame(ctx, i, true);
        AddRow(list, {Format("%3d", i + 1), Format("%-14s", line.type.c_str()), Format("%6ld", long{line.line}),
                      Format("%-32s", line.text.c_str()), line.file});
    }
    AddRow(list, {Format("%3d", depth + 1), Format("%-14s", "<error>"), Format("%6s", box.lineNumber.c_str()),
                  Format("%-32s", FitColumn(box.detail, 32).c_str()), std::string(FileNameOf(box.lineFile))});
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 3, LVSCW_AUTOSIZE);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 4, LVSCW_AUTOSIZE_USEHEADER);

    ApplyButtonNames<char>(ctx, dialog);
    CenterWindow(dialog);
    PlayEventSound(ctx, "SystemAsterisk");
    if (ctx.options.foregroundMethodOwn > 0) ForceForeground(ctx, dialog);
    SetFocus(GetDlgItem(dialog, IDOK));
}

INT_PTR CALLBACK StackInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
        switch (message) {
            case WM_INITDIALOG: FillTraceback(Adopt(dialog, lParam), dialog); return FALSE;
            case WM_COMMAND:
                if (LOWORD(wParam) != kStackList) EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            default: return FALSE;
        }
    });
}

void ShowTraceback(Context& ctx, HWND errorBox) {
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&classes);
    {
        const UserInputAllowed input(ctx);
        ForceForeground(ctx, ctx.host.mainWindow);
        UiDialogBoxParam<char>(ctx, "STACKINFO", ctx.host.window, StackInfoProc, &ctx);
    }
    SetForegroundWindow(errorBox);
}

// ---- The support page

std::string DefaultCommand(const std::string& key) {
    char value[MAX_PATH] = "";
    LONG size = sizeof value;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS) return {};
    return std::string(value, strnlen(value, sizeof value));
}

std::string ShortcutFolder() {
    for (const char* name : {"TMP", "TEMP", "HOMEPATH"}) {
        if (std::string folder = EnvironmentValue(name); !folder.empty()) return WithTrailingBackslash(folder);
    }
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    return WithTrailingBackslash(std::string(windows));
}

// Through an internet shortcut, and waits until the browser that it starts has gone.
bool OpenThroughShortcut(Context& ctx, const std::string& address) {
    const std::string path = ShortcutFolder() + "$TMTEMPF.URL";
    {
        const File file = File::Open(CStr(path), GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (!file || !file.Write("[InternetShortcut]\r\nURL=" + address)) return false;
    }
    SHELLEXECUTEINFOA request{.cbSize = sizeof request,
                              .fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI,
                              .hwnd = ctx.host.window,
                              .lpFile = path.c_str(),
                              .nShow = SW_SHOW};
    const bool started = ShellExecuteExA(&request) && request.hProcess;
    if (started) {
        const KernelHandle process(request.hProcess);
        if (ctx.options.inputIdleWaitMs != 0) WaitForInputIdle(process.get(), ctx.options.inputIdleWaitMs);
        const HANDLE waitFor = process.get();
        while (!ctx.run.abortFlag &&
               MsgWaitForMultipleObjects(1, &waitFor, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            PumpMessages(ctx);
            Sleep(20);
        }
    }
    DeleteFileA(path.c_str());
    return started;
}

bool ShellOpens(HWND owner, const char* file, const char* parameters) {
    return reinterpret_cast<intptr_t>(ShellExecuteA(owner, nullptr, file, parameters, nullptr, SW_SHOW)) > 32;
}

// ---- The box itself

// The dialog's answer: IDOK or IDCANCEL, kSupportPageButton, or -1 when it could not be shown.
INT_PTR ShowErrorDialog(Context& ctx, HWND owner, bool fatal) {
    ErrorBoxState& box = *ctx.errorBox;
    const UserInputAllowed input(ctx);
    PlayEventSound(ctx, "SystemHand");
    ForceForeground(ctx, ctx.host.mainWindow);
    std::string browser;
    box.browserFound = false;
    if (ctx.options.supportPage) {
        const auto found = GetDefaultBrowser();
        box.browserFound = found.has_value();
        browser = found.value_or("");
    }
    const INT_PTR answer = UiDialogBoxParam<char>(ctx, fatal ? "ERRORMSG" : "ERRORMSGB",
                                                  owner ? owner : ctx.host.window, ErrorMsgProc, &ctx);
    if (answer == kSupportPageButton) OpenWebPage(ctx, browser, ctx.options.supportPageAddress);
    return answer;
}

}  // namespace

std::string BrowserProgram(std::string_view command) {
    if (command.starts_with('"')) {
        command.remove_prefix(1);
        return std::string(command.substr(0, command.find('"')));
    }
    return std::string(command.substr(0, command.find(' ')));
}

std::optional<std::string> GetDefaultBrowser() {
    char shortcut[MAX_PATH] = "";
    LONG size = sizeof shortcut;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, "InternetShortcut\\shell\\open\\command", shortcut, &size) == ERROR_SUCCESS &&
        size > 1) {
        return std::string();
    }
    std::string command = DefaultCommand("http\\shell\\open\\command");
    if (command.empty()) {
        char htmlClass[200] = "";
        LONG classSize = sizeof htmlClass;
        if (RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", htmlClass, &classSize) == ERROR_SUCCESS && htmlClass[0]) {
            command =
                DefaultCommand(std::string(htmlClass, strnlen(htmlClass, sizeof htmlClass)) + "\\shell\\open\\command");
        }
    }
    if (command.empty()) command = DefaultCommand(".htm\\shell\\open\\command");
    if (command.empty()) {
        char value[MAX_PATH] = "";
        GetProfileStringA("Extensions", "htm", "", value, sizeof value);
        command = value;
    }
    if (command.empty()) return std::nullopt;
    return BrowserProgram(command);
}

bool OpenWebPage(Context& ctx, const std::string& browser, const std::string& address) {
    if (address.empty()) return false;
    if (ShellOpens(ctx.host.window, address.c_str(), nullptr)) return true;
    if (!browser.empty() && ShellOpens(ctx.host.window, browser.c_str(), address.c_str())) return true;
    return OpenThroughShortcut(ctx, address);
}

extern "C" INT_PTR CALLBACK ErrorMsgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
        switch (message) {
            case WM_INITDIALOG: FillErrorBox(Adopt(dialog, lParam), dialog); return FALSE;
            case WM_COMMAND: {
                Context* ctx = ContextOf(dialog);
                const int id = LOWORD(wParam);
                if (id == kDetail || !ctx) return TRUE;
                if (id == kMoreInfoButton) {
                    MessageBoxOrLog(*ctx, dialog, ctx->error.additionalInfo, LoadMyString(Msg::MoreErrorInformation),
                                    kMoreInfoStyle);
                } else if (id == kTracebackButton) {
                    ShowTraceback(*ctx, dialog);
                } else {
                    EndDialog(dialog, id);
                }
                return TRUE;
            }
            default: return FALSE;
        }
    });
}

bool ShowErrorBox(Context& ctx, CStr errorText, CStr detail, bool fatal, HWND owner) {
    ErrorBoxState& box = *ctx.errorBox;
    box.detail = Truncate(detail, kLineSize - 1);
    box.errorText = Truncate(errorText, kLineSize - 1);
    const INT_PTR answer = ctx.options.errorLogMode ? MessageBoxOrLog(ctx, owner ? owner : ctx.host.window, box.detail,
                                                                      box.errorText, fatal ? kFatalStyle : kNotifyStyle)
                                                    : ShowErrorDialog(ctx, owner, fatal);
    // The notes were about this error; the next one starts afresh.
    ctx.error.additionalInfo.clear();
    return !fatal && answer == IDOK;
}

bool ShowRuntimeError(Context& ctx, CStr detail, Error error, Severity severity, HWND owner) {
    ctx.error.lastError = Number(error);
    const ErrorMode mode = ctx.options.errorMode;
    if (severity == Severity::Minor && mode == ErrorMode::Off) return true;
    const bool goOn =
        ShowErrorBox(ctx, ErrorText(error), detail, mode == ErrorMode::Cancel || severity == Severity::Severe, owner);
    if (goOn) ctx.ClearError();
    return goOn;
}

}  // namespace tav
