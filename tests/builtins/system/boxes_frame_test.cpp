// What every box does around itself: the foreground, the input lock and the event sound.
#include "tests/support/test_host.h"

#include "builtins/system/input_lock.h"
#include "engine/boxes.h"
#include "engine/upcalls.h"

namespace tav::test {
namespace {

int g_dialogsMade = 0;

LRESULT CALLBACK CountDialogs(int code, WPARAM wParam, LPARAM lParam) {
    char className[16] = "";
    if (code == HCBT_CREATEWND && GetClassNameA(reinterpret_cast<HWND>(wParam), className, sizeof className) &&
        std::string(className) == "#32770") {
        ++g_dialogsMade;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// How many dialogs the foreground method opened on the way.
int DialogsFor(Context& ctx, HWND window) {
    g_dialogsMade = 0;
    const HHOOK hook = SetWindowsHookExA(WH_CBT, CountDialogs, nullptr, GetCurrentThreadId());
    ForceForeground(ctx, window);
    UnhookWindowsHookEx(hook);
    return g_dialogsMade;
}

TEST_CASE("the foreground methods for the interpreter's own boxes") {
    TestHost host;
    Context& ctx = host.context();
    ctx.options.foregroundMethodOwn = -2;
    CHECK(ForceForeground(ctx, host.window()) == 0);

    // Method 5 borrows the foreground with a box of its own, unless the window has it already.
    ctx.options.foregroundMethodOwn = 5;
    const HWND other =
        CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(other);
    ShowWindow(host.window(), SW_SHOW);
    SetForegroundWindow(host.window());
    REQUIRE(GetForegroundWindow() == host.window());
    CHECK(DialogsFor(ctx, other) == 1);
    CHECK(GetForegroundWindow() == other);
    CHECK(DialogsFor(ctx, other) == 0);
    DestroyWindow(other);
}

TEST_CASE("every foreground method for other windows brings the window forward and leaves no trace") {
    TestHost host;
    Context& ctx = host.context();
    const HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 150,
                                       nullptr, nullptr, nullptr, nullptr);
    REQUIRE(other);
    DWORD lockTimeout = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &lockTimeout, 0);
    for (int method = 0; method <= 5; ++method) {
        CAPTURE(method);
        ctx.options.foregroundMethodOther = method;
        ShowWindow(host.window(), SW_SHOW);
        SetForegroundWindow(host.window());
        SetCursorPos(7, 9);
        CHECK(ForceForeground(ctx, other, true) != 0);
        CHECK(GetForegroundWindow() == other);
        CHECK((GetWindowLongA(other, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0);
        POINT cursor{};
        GetCursorPos(&cursor);
        CHECK(cursor.x == 7);
        CHECK(cursor.y == 9);
        DWORD timeout = 0;
        SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
        CHECK(timeout == lockTimeout);
        ShowWindow(other, SW_RESTORE);
    }
    ctx.options.foregroundMethodOther = -1;
    CHECK(ForceForeground(ctx, other, true) == 0);
    DestroyWindow(other);
}

TEST_CASE("a box lifts the script's input lock and puts it back") {
    TestHost host;
    Context& ctx = host.context();
    InputState& input = *ctx.input;
    REQUIRE(bool(input.blockInput));
    CHECK(AllowUserInput(ctx, true) == 1);
    input.inputBlocked = true;
    CHECK(AllowUserInput(ctx, true) == 0);
    input.inputBlocked = false;
    input.blockInput = nullptr;
    CHECK(AllowUserInput(ctx, true) == -1);
}

TEST_CASE("event sounds never touch a pending error") {
    TestHost host;
    CHECK(host.Output("Echo(PlayWaveForm(\"SystemHand\", 0))") == "0");  // nothing is played in error-log mode
    host.ShowBoxes();
    CHECK(host.Output("Echo(PlayWaveForm(\"no such sound\", 99) : PlayWaveForm(\"no such sound\", 4))") == "11");

    Context& ctx = host.context();
    ctx.options.soundsOn = true;
    ctx.error.number = Error::LineTooLong;
    PlayEventSound(ctx, "no such sound");
    PlayEventSound(ctx, "SystemAsterisk");
    CHECK(ctx.error.number == Error::LineTooLong);
    ctx.ClearError();
}

TEST_CASE("nothing is kept modal, and every dialog format is allowed") {
    TestHost host;
    Context& ctx = host.context();
    CHECK(ComModalGuard(ctx, 0) == 0);
    CHECK(ComModalGuard(ctx, 1) == 0);
    CHECK_FALSE(IsModernDialogOnly(ctx));
}

}  // namespace
}  // namespace tav::test
