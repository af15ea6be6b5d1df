// The Dialog built-in: the choice of template format, and one run of a 6.x dialog from its template to its result.
#include "dialogs/dialog_window.h"
#include "dialogs/legacy_dialog.h"
#include "dialogs/template.h"
#include "engine/boxes.h"
#include "engine/conversions.h"
#include "engine/message_pump.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_3DLOOK;
constexpr DWORD kSystemMenuStyles = WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int32_t kBoxOptionSystemMenu = 1;
constexpr size_t kMaxFormatText = 39;
constexpr UINT kForwardMessage = 0x037F;  // WM_FORWARDMSG: a hosted control may take the message first

bool ForwardToFocusedControl(HWND window, MSG& message) {
    const bool keyboard = message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST;
    const bool mouse = message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST;
    if (!keyboard && !mouse) return false;
    HWND child = GetFocus();
    while (child && GetParent(child) && GetParent(child) != window) child = GetParent(child);
    if (child && GetParent(child) == window &&
        SendMessageW(child, kForwardMessage, 0, reinterpret_cast<LPARAM>(&message)) == 1) {
        return true;
    }
    return IsDialogMessageW(window, &message);
}

void DialogMessageLoop(Context& ctx, DialogRecord& dialog, HWND window) {
    MSG message{};
    while (dialog.running && GetMessageW(&message, nullptr, 0, 0) == 1) {
        CheckBreak(ctx);
        if (ctx.run.abortFlag) break;
        if (IsWindow(window)) {
            if (dialog.acceleratorTable && TranslateAcceleratorW(window, dialog.acceleratorTable, &message)) continue;
            if (ForwardToFocusedControl(window, message)) continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (message.message == WM_QUIT && dialog.running) PostQuitMessage(static_cast<int>(message.wParam));
    if (ctx.run.abortFlag) dialog.result = 0;
}

void DrainDialogMessages(Context& ctx) {
    MSG message;
    bool any = false;
    while (!ctx.run.abortFlag && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        any = true;
        HWND target = message.hwnd;
        if (target && (GetWindowLongW(target, GWL_STYLE) & WS_TABSTOP)) target = GetParent(target);
        if (!target || !IsWindow(target) || !IsDialogMessageW(target, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        CheckBreak(ctx);
        Sleep(0);
    }
    if (!any) CheckBreak(ctx);
}

// A dialog opened by a dialog procedure keeps its owner disabled while it runs.
bool DisableOwnerWindow(Context& ctx) {
    const HWND owner = ctx.host.window;
    if (!owner || !IsWindow(owner)) return false;
    if (!ctx.options.modernDialogsOnly) {
        wchar_t className[16] = L"";
        GetClassNameW(owner, className, std::size(className));
        if (wcscmp(className, L"tm0wcdl3") != 0) return false;
    }
    if (!IsWindowEnabled(owner)) return false;
    EnableWindow(owner, FALSE);
    return true;
}

HWND MakeDialogWindow(Context& ctx, DialogRecord& dialog) {
    DWORD style = kDialogStyle;
    DWORD extended = 0;
    if (ctx.options.boxOptions & kBoxOptionSystemMenu) {
        style |= kSystemMenuStyles;
        extended |= WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
        dialog.systemMenu = 4;
    }
    int32_t width = dialog.width, height = dialog.height + GetSystemMetrics(SM_CYCAPTION);
    if (dialog.resizable) {
        style |= WS_THICKFRAME;
        extended |= WS_EX_WINDOWEDGE;
        if (g_system.osVistaOrLater) {
            width += 2 * (GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXDLGFRAME));
            height += 2 * (GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYDLGFRAME));
        }
    }
    SetLastError(0);
    const HWND window = CreateWindowExW(extended, L"tm0wcdl3", dialog.caption.c_str(), style, dialog.x, dialog.y, width,
                                        height, ctx.host.window, nullptr, OwnModule(), &dialog);
    if (window && (ctx.options.boxOptions & kBoxOptionSystemMenu) && !SendMessageW(window, WM_GETICON, ICON_BIG, 0)) {
        if (const HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MYICON")) {
            SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        }
    }
    return window;
}

// The window went: its data is cleared first, so that its last messages find no dialog.
void FreeDialogWindow(HWND window) {
    if (!window || !IsWindow(window)) return;
    SetWindowLongPtrW(window, kDialogRecordSlot, 0);
    DestroyWindow(window);
}

int32_t RunDialog(Context& ctx, DialogRecord& dialog) {
    dialog.result = ctx.options.dialogCloseValue;
    dialog.fileMask.clear();
    ForceForeground(ctx, ctx.host.mainWindow);

    const int32_t comGuard = ComModalGuard(ctx, 0);
    const bool ownerDisabled = DisableOwnerWindow(ctx);
    const HWND owner = ctx.host.window;
    ctx.dialogs->running.push_back(&dialog);
    const HWND window = MakeDialogWindow(ctx, dialog);
    if (window) {
        DialogMessageLoop(ctx, dialog, window);
    } else {
        const DWORD code = GetLastError();
        MSG quit;
        PeekMessageW(&quit, reinterpret_cast<HWND>(-1), WM_QUIT, WM_QUIT, PM_REMOVE);
        DrainDialogMessages(ctx);
        if (!ctx.Failed() && !dialog.endedDuringInit) {
            if (code) {
                ReportSystemError(ctx, code, "Dialog");
            } else {
                DialogError(ctx, Error::DialogWindowFailed);
            }
            ctx.Fail(Error::DialogWindowFailed);
        }
        if (!dialog.endedDuringInit) dialog.result = 0;
    }
    std::erase(ctx.dialogs->running, &dialog);
    FreeDialogWindow(window);
    if (comGuard) ComModalGuard(ctx, 1);
    if (ownerDisabled) {
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
    return dialog.result;
}

}  // namespace

int32_t RunDialog6(Context& ctx, int32_t format) {
    const int32_t blocking = AllowUserInput(ctx, true);
    int32_t result = 0;
    if (!g_system.osNtFamily) {
        ctx.Fail(Error::NotInThisWindowsVersion);
    } else if (auto dialog = ReadDialogHeader(ctx, format); dialog && ReadDialogControls(ctx, *dialog)) {
        result = RunDialog(ctx, *dialog);
        if (!ctx.Failed() && dialog->pendingError != Error::None) ctx.Fail(dialog->pendingError);
    }
    ctx.buttonNames.narrow.reset();
    if (result != 0 || ctx.Failed()) {
        if (blocking != -1) AllowUserInput(ctx, blocking);
    } else {
        ctx.Fail(Error::Cancel);
    }
    return result;
}

int32_t Dialog(Context& ctx, CStr name, const ValueCell& option) {
    if (option.Has(VF_INT) && !option.Has(kTextForms | VF_FLOAT) && option.integer == 0) {
        return ctx.options.dialogCloseValue;
    }
    if (name.size() > kMaxTemplateName) return DialogFail(ctx, Error::DialogNameTooLong, {}, std::string(name));
    CurrentTemplateName(ctx) = std::string(name);
    auto format = GetDialogVar(ctx, "Format");
    if (!format) return DialogFail(ctx, Error::DialogFormatMissing, "Format", "<NOT FOUND>");
    std::string compact = format->substr(0, kMaxFormatText);
    std::erase(compact, ' ');
    if (EqualsNoCase(compact, "TMDLGEDT,6.2")) return RunDialog6(ctx, 62);
    if (EqualsNoCase(compact, "TMDLGEDT,6.1")) return RunDialog6(ctx, 61);
    if (IsModernDialogOnly(ctx)) return ctx.Fail(Error::Internal);
    return RunDialog5(ctx, name);
}

}  // namespace tav
