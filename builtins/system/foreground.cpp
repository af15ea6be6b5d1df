// Bringing a window to the foreground, by the methods that IntControl 61 and 62 choose.
//
// Windows lets only the thread that owns the foreground hand it on, so the stronger methods fake the user's touch:
// a click, a lifted lock time-out, or a box of our own shown for a moment.
#include "base/handles.h"
#include "engine/boxes.h"
#include "engine/message_pump.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr UINT_PTR kDummyTimer = 4;

// True while the dialog "DUMMY" is open: it may not open another to bring itself forward.
bool g_dummyOpen = false;

bool GetSwitchToThisWindow(HWND window) {
    using Switch = void(WINAPI*)(HWND, BOOL);
    const auto switchTo = FindProc<Switch>(GetModuleHandleA("USER32.DLL"), "SwitchToThisWindow");
    if (!switchTo) return false;
    switchTo(window, TRUE);
    return true;
}

int32_t ForceForegroundBy(Context& ctx, HWND window, int32_t method, bool wide);

INT_PTR CALLBACK DummyDlgProc(HWND dialog, UINT message, WPARAM, LPARAM parameter) {
    switch (message) {
        case WM_INITDIALOG: {
            Context& ctx = *reinterpret_cast<Context*>(parameter);
            DlgPointRegister(dialog, ctx);
            SetTimer(dialog, kDummyTimer, 0, nullptr);
            if (ctx.options.foregroundMethodOwn > 0) {
                ForceForegroundBy(ctx, dialog, ctx.options.foregroundMethodOwn, false);
            }
            return TRUE;
        }
        case WM_TIMER:
            KillTimer(dialog, kDummyTimer);
            EndDialog(dialog, 1);
            return TRUE;
        default: return FALSE;
    }
}

// Lets our thread own the foreground for one timer tick.
void ShowDummy(Context& ctx) {
    g_dummyOpen = true;
    UiDialogBoxParam<char>(ctx, "DUMMY", ctx.host.window, DummyDlgProc, &ctx);
    g_dummyOpen = false;
}

int32_t ClickToFront(Context& ctx, HWND window, bool topmost) {
    ShowWindow(window, SW_SHOW);
    RECT frame{};
    GetWindowRect(window, &frame);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (!topmost) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const int32_t result = GetSwitchToThisWindow(window);
    if (IsWindowVisible(window) && IsWindowEnabled(window) && !IsIconic(window)) {
        POINT saved{};
        GetCursorPos(&saved);
        SetCursorPos(frame.left + 1, frame.bottom - 1);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        Sleep(0);
        SetCursorPos(saved.x, saved.y);
    }
    if (!topmost) {
        for (int i = g_system.osWin8OrLater ? 2 : 1; i > 0; --i) {
            SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
    }
    PumpMessages(ctx);
    return result;
}

int32_t WithoutLockTimeout(HWND window) {
    DWORD timeout = 0;
    const bool lifted = SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0) && timeout != 0 &&
                        SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    const int32_t result = SetForegroundWindow(window);
    if (lifted) SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, IntToPointer<void*>(timeout), 0);
    return result;
}

// The key state of the thread with the toggle bits of `toggles`, and the keys held down as they are now.
void PutBackToggles(const BYTE (&toggles)[256]) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    for (size_t key = 0; key < std::size(keys); ++key) keys[key] = (keys[key] & ~1) | (toggles[key] & 1);
    SetKeyboardState(keys);
}

int32_t ThroughForegroundThread(Context& ctx, HWND window, bool withDummy) {
    const HWND foreground = GetForegroundWindow();
    if (withDummy && foreground != window && !g_dummyOpen) ShowDummy(ctx);
    const DWORD thread = GetCurrentThreadId();
    const DWORD other = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    // Attaching resets the key state that the two threads then share, and detaching leaves this thread a fresh one:
    // the Caps Lock, Num Lock and Scroll Lock toggles would read as off, in the other program as well as here. They
    // are put back at both steps. Put back only here, the other program's toggle would stay off while this thread's
    // read on, and the lock key that SendKey presses would toggle the two apart for the first keys.
    BYTE toggles[256] = {};
    GetKeyState(VK_CAPITAL);  // brings the thread's copy up to date
    GetKeyboardState(toggles);
    const bool attached = foreground && AttachThreadInput(thread, other, TRUE);
    if (attached) PutBackToggles(toggles);
    const int32_t result = SetForegroundWindow(window);
    if (attached) {
        AttachThreadInput(thread, other, FALSE);
        PutBackToggles(toggles);
    }
    return result;
}

int32_t ForceForegroundBy(Context& ctx, HWND window, int32_t method, bool wide) {
    if (method < 0) return 0;
    const LONG style = wide ? GetWindowLongW(window, GWL_EXSTYLE) : GetWindowLongA(window, GWL_EXSTYLE);
    const bool topmost = style & WS_EX_TOPMOST;
    switch (method) {
        case 0: return SetForegroundWindow(window);
        case 1: return ClickToFront(ctx, window, topmost);
        case 2: ShowWindow(window, SW_MINIMIZE); return GetSwitchToThisWindow(window);
        case 3: return WithoutLockTimeout(window);
        case 4:
        case 5: return ThroughForegroundThread(ctx, window, method == 5);
        default: return 0;
    }
}

int32_t ChooseAndForce(Context& ctx, HWND window, bool useOtherMethod, bool wide) {
    const Options& options = ctx.options;
    return ForceForegroundBy(ctx, window, useOtherMethod ? options.foregroundMethodOther : options.foregroundMethodOwn,
                             wide);
}

}  // namespace

int32_t ForceForeground(Context& ctx, HWND window, bool useOtherMethod) {
    return ChooseAndForce(ctx, window, useOtherMethod, false);
}

int32_t ForceForegroundW(Context& ctx, HWND window, bool useOtherMethod) {
    return ChooseAndForce(ctx, window, useOtherMethod, true);
}

}  // namespace tav
