// The mouse built-ins against a frame of this very process, with a button "&OK" and a log of the mouse messages
// that reach the frame's client area and frame.
#include "tests/support/test_host.h"

#include "builtins/system/mouse.h"

namespace tav::test {
namespace {

std::vector<std::pair<UINT, WPARAM>> g_messages;
int g_okClicks = 0;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) ++g_okClicks;
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_CHILDACTIVATE: g_messages.emplace_back(message, wParam); return 0;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:  // kept from the system, which would move or maximise the frame
            g_messages.emplace_back(message, wParam);
            return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

struct MouseFrame {
    HWND frame = nullptr;
    HWND ok = nullptr;
    RECT client{};  // in screen coordinates

    MouseFrame() {
        WNDCLASSA type{};
        type.style = CS_DBLCLKS;
        type.lpfnWndProc = FrameProc;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = "TavMouseFrame";
        type.hCursor = LoadCursor(nullptr, IDC_ARROW);
        RegisterClassA(&type);
        frame = CreateWindowExA(0, "TavMouseFrame", "Mouse Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 90, 400, 300,
                                nullptr, nullptr, type.hInstance, nullptr);
        ok = CreateWindowExA(0, "BUTTON", " &OK ", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 30, frame,
                             reinterpret_cast<HMENU>(1), type.hInstance, nullptr);
        SetForegroundWindow(frame);
        GetClientRect(frame, &client);
        MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
        Pump();
        g_messages.clear();
        g_okClicks = 0;
    }
    ~MouseFrame() { DestroyWindow(frame); }

    static void Pump() {
        for (int i = 0; i < 5; ++i) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            Sleep(10);
        }
    }
    // A point of the client area away from the button.
    POINT Free() const { return {client.left + 200, client.top + 150}; }
    POINT OnOk() const { return {client.left + 50, client.top + 25}; }
};

POINT Cursor() {
    POINT point{};
    GetCursorPos(&point);
    return point;
}

std::string Pair(long x, long y) { return std::to_string(x) + ' ' + std::to_string(y); }

TEST_CASE("MouseInfo tells what is under the cursor") {
    TestHost host;
    MouseFrame target;
    const SIZE screen = ScreenSize();
    const POINT at = target.Free();
    SetCursorPos(at.x, at.y);
    CHECK(host.Output("Echo(MouseInfo(0))\nEcho(MouseInfo(1))\nEcho(MouseInfo(3))") ==
          "Mouse Frame|Mouse Frame|" + Pair(at.x, at.y));
    CHECK(host.Output("Echo(MouseInfo(2))") == Pair(at.x * 1000 / screen.cx, at.y * 1000 / screen.cy));
    CHECK(host.Output("Echo(MouseInfo(5))") == Pair(200 * 1000 / screen.cx, 150 * 1000 / screen.cy));
    char id[17];
    wsprintfA(id, "#WIN$ID#%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(target.frame)));
    CHECK(host.Output("Echo(MouseInfo(9))") == id);
    CHECK(host.Output("Echo(MouseInfo(4))\nEcho(MouseInfo(8))") == "0|0");
    SetCursorPos(target.OnOk().x, target.OnOk().y);
    CHECK(host.Output("Echo(MouseInfo(0))\nEcho(MouseInfo(1))\nEcho(MouseInfo(10))") == " &OK |Mouse Frame| &OK ");
    // A popup over the button is owned by the frame, not its child: the frame's controls are not looked at.
    const POINT ok = target.OnOk();
    const HWND popup = CreateWindowExA(0, "TavMouseFrame", "Popup", WS_POPUP | WS_VISIBLE, ok.x - 20, ok.y - 10, 40, 20,
                                       target.frame, nullptr, nullptr, nullptr);
    MouseFrame::Pump();
    CHECK(host.Output("Echo(MouseInfo(0))\nEcho(MouseInfo(10))") == "Popup|Popup");
    DestroyWindow(popup);
    CHECK(host.Output("MouseInfo(11)") == "error 3205");
    CHECK(host.Output("MouseInfo(-1)") == "error 3205");
}

TEST_CASE("MouseMove and MouseCoords count from the window named") {
    TestHost host;
    MouseFrame target;
    const SIZE screen = ScreenSize();
    RECT frame{};
    GetWindowRect(target.frame, &frame);
    CHECK(host.Output("Echo(MouseMove(100, 50, \"Mouse Frame\", \"\"))") == "1");
    const POINT moved{frame.left + MulDiv(100, screen.cx, 1000), frame.top + MulDiv(50, screen.cy, 1000)};
    CHECK(Cursor().x == moved.x);
    CHECK(Cursor().y == moved.y);
    CHECK(host.Output("Echo(MouseCoords(\"Mouse Frame\", \"\"))") ==
          Pair(MulDiv(moved.x - frame.left, 1000, screen.cx), MulDiv(moved.y - frame.top, 1000, screen.cy)));
    CHECK(host.Output("Echo(MouseMove(500, 500, \"\", \"\"))") == "1");
    CHECK(Cursor().x == MulDiv(500, screen.cx, 1000));
    CHECK(host.Output("MouseMove(1, 1, \"\", \"OK\")") == "error 1441");
    CHECK(host.Output("MouseMove(1, 1, \"No such frame\", \"\")") == "error 1442");
    CHECK(host.Output("MouseCoords(\"Mouse Frame\", \"No such child\")") == "error 1443");
}

TEST_CASE("MouseClick clicks where the cursor is, and posts double clicks") {
    TestHost host;
    MouseFrame target;
    CHECK(host.Output("MouseClick(512, 0)") == "error 1439");
    SetCursorPos(target.OnOk().x, target.OnOk().y);
    CHECK(host.Output("Echo(MouseClick(@LCLICK, 0))") == "1");
    MouseFrame::Pump();
    CHECK(g_okClicks == 1);

    const POINT free = target.Free();
    SetCursorPos(free.x, free.y);
    g_messages.clear();
    CHECK(host.Output("Echo(MouseClick(@LDBLCLICK, @CTRL))") == "1");
    MouseFrame::Pump();
    const std::vector<std::pair<UINT, WPARAM>> posted = {{WM_CHILDACTIVATE, 0},
                                                         {WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL},
                                                         {WM_LBUTTONUP, 0},
                                                         {WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL},
                                                         {WM_LBUTTONUP, 0}};
    CHECK(g_messages == posted);

    RECT frame{};
    GetWindowRect(target.frame, &frame);
    SetCursorPos((frame.left + frame.right) / 2, (frame.top + target.client.top) / 2);
    g_messages.clear();
    CHECK(host.Output("Echo(MouseClick(@LDBLCLICK, 0))") == "1");
    MouseFrame::Pump();
    REQUIRE(g_messages.size() == 4);
    CHECK(g_messages[0] == std::pair<UINT, WPARAM>{WM_NCLBUTTONDOWN, HTCAPTION});
    CHECK(g_messages[2] == std::pair<UINT, WPARAM>{WM_NCLBUTTONDBLCLK, HTCAPTION});

    // A control under the cursor, even one without controls of its own, is told that it is activated first.
    const HWND panel = CreateWindowExA(0, "TavMouseFrame", "Panel", WS_CHILD | WS_VISIBLE, 220, 180, 100, 50,
                                       target.frame, nullptr, nullptr, nullptr);
    SetCursorPos(target.client.left + 270, target.client.top + 205);
    MouseFrame::Pump();
    g_messages.clear();
    CHECK(host.Output("Echo(MouseClick(@LDBLCLICK, 0))") == "1");
    MouseFrame::Pump();
    REQUIRE(g_messages.size() == 5);
    CHECK(g_messages[0] == std::pair<UINT, WPARAM>{WM_CHILDACTIVATE, 0});
    CHECK(g_messages[3] == std::pair<UINT, WPARAM>{WM_LBUTTONDBLCLK, MK_LBUTTON});
    DestroyWindow(panel);
}

TEST_CASE("MouseClickBtn finds a button by its plain caption") {
    TestHost host;
    MouseFrame target;
    CHECK(host.Output("Echo(MouseClickBtn(\"Mouse Frame\", \"\", \"ok\"))") == "1");
    MouseFrame::Pump();
    CHECK(g_okClicks == 1);
    char id[17];
    wsprintfA(id, "#WIN$ID#%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(target.ok)));
    CHECK(host.Output(std::string("Echo(MouseClickBtn(\"Mouse Frame\", \"\", \"") + id + "\"))") == "1");
    MouseFrame::Pump();
    CHECK(g_okClicks == 2);
    CHECK(host.Output("MouseClickBtn(\"Mouse Frame\", \"\", \"Cancel\")") == "error 1444");
    CHECK(host.Output("MouseClickBtn(\"Mouse Frame\", \"\", \"\")") == "error 1444");
    CHECK(host.Output("MouseClickBtn(\"\", \"\", \"OK\")") == "error 1444");
    CHECK(host.Output("MouseClickBtn(\"No such frame\", \"\", \"OK\")") == "error 1442");
}

TEST_CASE("MousePlay checks its arguments") {
    TestHost host;
    for (const char* coordinates : {"500,500", "500", "1 2 3", "a b", "5-5"}) {
        CAPTURE(coordinates);
        CHECK(host.Output(std::string("MousePlay(\"") + coordinates + "\", \"\", \"\", 0, 0)") == "error 1603");
    }
    CHECK(host.Output("MousePlay(\"1 1\", \"\", \"\", 0, -1)") == "error 1600");
    CHECK(host.Output("MousePlay(\"1 1\", \"\", \"\", 0, 1000000)") == "error 1600");
    CHECK(host.Output("MousePlay(\"1 1\", \"\", \"OK\", 0, 0)") == "error 1441");
    host.context().options.windowRetryCount = 0;
    CHECK(host.Output("MousePlay(\"1 1\", \"No such frame\", \"\", 0, 0)") == "error 1442");
}

TEST_CASE("MousePlay moves over time, drags and clicks") {
    TestHost host;
    MouseFrame target;
    const SIZE screen = ScreenSize();
    // A point of the screen in units, and back in pixels as the system maps absolute coordinates.
    const auto pixel = [&](long units, long size) {
        return static_cast<long>(AbsoluteMouseCoordinate(0, units, size) * size / 65536);
    };
    const DWORD start = GetTickCount();
    CHECK(host.Output("Echo(MousePlay(\"300|200\", \"\", \"\", 0, 0.5))") == "1");
    CHECK(GetTickCount() - start >= 450);
    CHECK(std::abs(Cursor().x - pixel(300, screen.cx)) <= 1);
    CHECK(std::abs(Cursor().y - pixel(200, screen.cy)) <= 1);

    // From the button's middle to a free point of the frame, with the left button held.
    SetCursorPos(target.Free().x, target.Free().y);
    MouseFrame::Pump();
    g_messages.clear();
    RECT frame{};
    GetWindowRect(target.frame, &frame);
    const long x = MulDiv(target.Free().x - frame.left + 20, 1000, screen.cx);
    const long y = MulDiv(target.Free().y - frame.top, 1000, screen.cy);
    CHECK(host.Output("Echo(MousePlay(\"" + Pair(x, y) + "\", \"Mouse Frame\", \"\", @MPLAYLBUTTON, 0.1))") == "1");
    MouseFrame::Pump();
    REQUIRE(g_messages.size() == 2);
    CHECK(g_messages.front().first == WM_LBUTTONDOWN);
    CHECK(g_messages.back().first == WM_LBUTTONUP);
    CHECK(std::abs(Cursor().x - (target.Free().x + 20)) <= 2);

    // No coordinates: a click where the cursor is.
    SetCursorPos(target.OnOk().x, target.OnOk().y);
    CHECK(host.Output("Echo(MousePlay(\"\", \"\", \"\", @MPLAYLCLK, 0))") == "1");
    MouseFrame::Pump();
    CHECK(g_okClicks == 1);
}

Context* g_breakContext = nullptr;

// Stands for the user's Ctrl+Break, which the message pump between the steps lets in.
void CALLBACK PressBreak(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    g_breakContext->run.abortFlag = true;
}

TEST_CASE("Ctrl+Break stops a drag with its button released") {
    TestHost host;
    MouseFrame target;
    SetCursorPos(target.Free().x, target.Free().y);
    g_breakContext = &host.context();
    SetTimer(nullptr, 0, 300, PressBreak);
    const DWORD start = GetTickCount();
    host.Output("MousePlay(\"900 900\", \"\", \"\", @MPLAYLBUTTON, 5)");
    CHECK(GetTickCount() - start < 2000);
    CHECK(g_breakContext->run.abortFlag);
    CHECK(!(GetAsyncKeyState(VK_LBUTTON) & 0x8000));
    MouseFrame::Pump();
}

TEST_CASE("absolute mouse coordinates") {
    CHECK(AbsoluteMouseCoordinate(0, 0, 1024) == 0);
    CHECK(AbsoluteMouseCoordinate(0, 1000, 1024) == 65535 + 31);
    CHECK(AbsoluteMouseCoordinate(512, 0, 1024) == 32767 + 31);
    CHECK(AbsoluteMouseCoordinate(0, -500, 1024) == -32767 - 31);
    // -512 * 65535 / 1024 and 500 * 65535 / 1000 cancel out: the sum 0 gives way to the units.
    CHECK(AbsoluteMouseCoordinate(-512, 500, 1024) == 500);
    // 65535 x 65535 overflows 32 bits.
    CHECK(AbsoluteMouseCoordinate(65535, 0, 1) == int64_t{65535} * 65535 + 32767);
}

}  // namespace
}  // namespace tav::test
