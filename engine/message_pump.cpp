#include "engine/message_pump.h"

#include "base/paths.h"

namespace tav {
namespace {

constexpr DWORD kPauseAfterMessage = 20;

bool IsDown(int key) { return GetKeyState(key) < 0 || GetAsyncKeyState(key) < 0; }

void Dispatch(MSG& message) {
    HWND dialog = message.hwnd;
    if (dialog && (GetWindowLongA(dialog, GWL_STYLE) & WS_TABSTOP)) dialog = GetParent(dialog);
    if (dialog && IsWindow(dialog) && IsDialogMessageA(dialog, &message)) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

// False while pumping is suspended.
bool Pump(Context& ctx, DWORD pause) {
    RunState& run = ctx.run;
    run.pumpDue = false;
    run.lastPumpTick = GetTickCount();
    if (run.dialogCallState & RunState::kPumpSuspended) return false;
    bool any = false;
    for (MSG message; !run.abortFlag && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); any = true) {
        Dispatch(message);
        CheckBreak(ctx);
        Sleep(pause);
    }
    if (!any) CheckBreak(ctx);
    return true;
}

}  // namespace

void CheckBreak(Context& ctx) {
    if (IsDown(VK_CONTROL) && IsDown(VK_CANCEL) && !(ctx.options.termination & Options::kIgnoreBreak)) {
        ctx.run.abortFlag = ctx.run.reportAbort = true;
    }
    if (ctx.host.options & kWantBreakChecks) NotifyHost(ctx, kEventStep, {"1", "", "", "", ""});
}

void PumpMessages(Context& ctx) {
    if (Pump(ctx, kPauseAfterMessage) && !ctx.options.quickPump) Sleep(0);
}

void PumpMessagesQuick(Context& ctx) { Pump(ctx, 0); }

void WaitPumping(Context& ctx, int64_t milliseconds) {
    for (DWORD last = GetTickCount(); milliseconds > 0 && !ctx.run.abortFlag;) {
        const DWORD wait = std::min<int64_t>(milliseconds, INT32_MAX);
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT) == WAIT_OBJECT_0) {
            // Messages that may not be taken would end every wait at once.
            if (ctx.run.dialogCallState & RunState::kPumpSuspended) Sleep(1);
            PumpMessages(ctx);
        } else if (wait == milliseconds) {
            break;
        }
        const DWORD now = GetTickCount();
        milliseconds -= now - std::exchange(last, now);
    }
    Sleep(0);
}

void NotifyHost(Context& ctx, HostEvent event, const HostTexts& texts) {
    const std::wstring directory = MyGetCurrentDirectory<wchar_t>();
    ScopedCell ignored(ctx);
    CallHost(ctx, event, texts, ignored);
    if (MyGetCurrentDirectory<wchar_t>() != directory && SetCurrentDirectoryW(directory.c_str()))
        RememberDriveDirectory();
}

}  // namespace tav
