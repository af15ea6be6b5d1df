// Keystrokes, key waits and menu commands against windows of this very process: a frame with an edit control and
// a menu, brought to the foreground for each case.
#include "tests/support/test_host.h"

#include "builtins/files/hot_key_text.h"
#include "builtins/system/input_lock.h"
#include "builtins/system/menu_commands.h"
#include "builtins/system/send_keys.h"
#include "builtins/system/window_search.h"

namespace tav::test {
namespace {

constexpr int kOpenId = 101;
constexpr int kExitId = 102;
constexpr int kDeepId = 103;

int g_lastCommand = 0;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) g_lastCommand = LOWORD(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// A frame "Key Target" with a multi-line edit that has the focus, and the menu
// &File: &Open...<tab>Ctrl+O, a separator, E&xit; &View: &Deep: Dee&per: &Item.
struct KeyTarget {
    HWND frame = nullptr;
    HWND edit = nullptr;

    // A class named "ConsoleWindowClass" makes the frame pass for a console.
    explicit KeyTarget(const char* className = "TavKeyTarget") {
        WNDCLASSA type{};
        type.lpfnWndProc = FrameProc;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = className;
        RegisterClassA(&type);
        const HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, kOpenId, "&Open...\tCtrl+O");
        AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(file, MF_STRING, kExitId, "E&xit");
        const HMENU deeper = CreatePopupMenu();
        AppendMenuA(deeper, MF_STRING, kDeepId, "&Item");
        const HMENU deep = CreatePopupMenu();
        AppendMenuA(deep, MF_POPUP, reinterpret_cast<UINT_PTR>(deeper), "Dee&per");
        const HMENU view = CreatePopupMenu();
        AppendMenuA(view, MF_POPUP, reinterpret_cast<UINT_PTR>(deep), "&Deep");
        const HMENU bar = CreateMenu();
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
        frame = CreateWindowExA(0, className, "Key Target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                                nullptr, bar, type.hInstance, nullptr);
        edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 0,
                               0, 380, 200, frame, nullptr, type.hInstance, nullptr);
        Focus();
    }
    ~KeyTarget() { DestroyWindow(frame); }

    void Focus() const {
        SetForegroundWindow(frame);
        SetFocus(edit);
        SetWindowTextA(edit, "");
        Pump();
    }
    static void Pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    std::string Text() const {
        Pump();
        char text[512] = "";
        GetWindowTextA(edit, text, sizeof text);
        return text;
    }
};

void Key(BYTE key, bool down) { keybd_event(key, 0, down ? 0 : KEYEVENTF_KEYUP, 0); }

TEST_CASE("SendKey types its grammar into the focused window") {
    TestHost host;
    KeyTarget target;
    REQUIRE(GetForegroundWindow() == target.frame);
    host.context().options.keyDelay = 0;
    struct Row {
        const char* keys;
        const char* result;
        const char* typed;
    };
    const Row rows[] = {
        {"abc", "0", "abc"},
        {"+abc", "0", "Abc"},
        {"+^", "0", ""},
        {"{a 3}{TAB 0}{b 0}{  2}x", "0", "aaa  x"},
        {"{+}{}}{{}{~}{^}{!}", "0", "+}{~^!"},
        {"x~y", "0", "x\r\ny"},
        {"ab{BS}{bs}c{LEFT}d", "0", "dc"},
        {"{*LSHIFT}ab{*RSHIFT 5}c", "0", "AbC"},
        {"{SPACE 2}{sp}", "0", "   "},
        {"a{FOO}b", "-1", "a"},
        {"ab{", "-1", "ab"},
        {"a{b", "-1", "a"},
        {"\xE9", "0", "\xE9"},  // no key of the US layout types it
    };
    for (const bool sendInput : {false, true}) {
        host.context().options.useSendInput = sendInput;
        for (const Row& row : rows) {
            CAPTURE(sendInput);
            CAPTURE(row.keys);
            target.Focus();
            CHECK(host.Output(std::string("Echo(SendKey(\"") + row.keys + "\"))") == row.result);
            CHECK(target.Text() == row.typed);
        }
    }
    // However many modifiers come before a key, they are only held for it.
    host.context().options.useSendInput = false;
    target.Focus();
    CHECK(host.Output("Echo(SendKey(StrFill('+', 30000) : 'a' : StrFill('{*LSHIFT}', 9000) : 'b'))") == "0");
    CHECK(target.Text() == "AB");
}

TEST_CASE("SendKey's delay, and Caps Lock around the keys") {
    TestHost host;
    KeyTarget target;
    CHECK(host.Output("SendKey(\"a\", -1)") == "error 1020");
    CHECK(host.Output("SendKey(\"a\", 86401)") == "error 1020");
    CHECK(target.Text().empty());
    CHECK(host.Output("Echo(SendKey(\"ab\", 0.01))") == "0");
    CHECK(target.Text() == "ab");

    target.Focus();
    CHECK(host.Output("Echo(KeyToggleSet(@CAPSLOCK, 1))\nEcho(KeyToggleGet(@CAPSLOCK))") == "0|1");
    CHECK(host.Output("SendKey(\"ab\", 0)\nEcho(KeyToggleGet(@CAPSLOCK))\nEcho(KeyToggleSet(@CAPSLOCK, 0))") == "1|1");
    CHECK(target.Text() == "ab");
    CHECK(host.Output("Echo(KeyToggleGet(@CAPSLOCK))") == "0");
    CHECK(host.Output("Echo(KeyToggleGet(300))\nEcho(KeyToggleSet(-1, 1))\nEcho(KeyToggleSet(256, 1))") == "0|0|0");
}

// The frame "Key Target Elsewhere" with an edit, made and served by a thread of its own, as another program's
// window would be: keys sent to it do not pass through the test's own thread.
struct OtherThreadTarget {
    HWND frame = nullptr;
    HWND edit = nullptr;
    DWORD threadId = 0;
    HANDLE thread = nullptr;

    OtherThreadTarget() {
        const HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ready_ = ready;
        thread = CreateThread(nullptr, 0, Serve, this, 0, &threadId);
        WaitForSingleObject(ready, 10000);
        CloseHandle(ready);
    }
    ~OtherThreadTarget() {
        PostThreadMessageA(threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
    }
    // What the edit holds once it holds `expected`, or after two seconds.
    std::string TextOnce(std::string_view expected) const {
        char text[64] = "";
        for (int i = 0; i < 40; ++i, Sleep(50)) {
            SendMessageA(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
            if (text == expected) break;
        }
        return text;
    }
    void Clear() const { SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("")); }

private:
    HANDLE thread_ready_ = nullptr;

    // The frame hands the focus that it gets on activation to its edit.
    static LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_SETFOCUS) {
            if (const HWND edit = GetWindow(window, GW_CHILD)) SetFocus(edit);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    static DWORD WINAPI Serve(void* parameter) {
        auto& self = *static_cast<OtherThreadTarget*>(parameter);
        WNDCLASSA type{};
        type.lpfnWndProc = FrameProc;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = "TavElsewhere";
        RegisterClassA(&type);
        self.frame = CreateWindowExA(0, type.lpszClassName, "Key Target Elsewhere", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     150, 150, 300, 200, nullptr, nullptr, type.hInstance, nullptr);
        self.edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 280, 150, self.frame,
                                    nullptr, nullptr, nullptr);
        SetFocus(self.edit);
        SetEvent(self.thread_ready_);
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        DestroyWindow(self.frame);
        return 0;
    }
};

// Bringing the window of another thread forward attaches to its input, which resets the key state; and the keys sent
// there reach this thread's copy of the key state only when it asks. Neither may lose a lock key that was on.
TEST_CASE("Caps Lock is on again after keys sent to another thread's window") {
    TestHost host;
    Context& ctx = host.context();
    ctx.options.keyDelay = 0;
    ctx.options.windowRetryCount = 0;
    OtherThreadTarget target;
    const HWND other =
        CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    struct Row {
        int capsLock;
        bool pumpSuspended;  // as inside a dialog procedure
        bool inFront;        // bringing the target forward attaches to the target's own thread
    };
    const Row rows[] = {{1, false, false}, {0, false, false}, {1, true, false},
                        {0, true, false},  {1, false, true},  {0, false, true}};
    for (const Row& row : rows) {
        CAPTURE(row.capsLock);
        CAPTURE(row.pumpSuspended);
        CAPTURE(row.inFront);
        // The toggle is set while the target is in front, so that its thread sees the press.
        SetForegroundWindow(target.frame);
        target.Clear();
        const std::string on = std::to_string(row.capsLock);
        const std::string a = row.capsLock ? "A" : "a";  // what a plain press of the A key types
        CHECK(host.Output("KeyToggleSet(@CAPSLOCK, " + on + ")\nEcho(KeyToggleGet(@CAPSLOCK))") == on);
        if (row.inFront) {
            // The target's own toggle outlives being brought forward: a key that the user types there is as before.
            CHECK(host.Output("WinActivate(\"Key Target Elsewhere\")\nEcho(KeyToggleGet(@CAPSLOCK))") == on);
            Key('A', true);
            Key('A', false);
            CHECK(target.TextOnce(a) == a);
            target.Clear();
        } else {
            SetForegroundWindow(other);
        }
        if (row.pumpSuspended) ctx.run.dialogCallState |= RunState::kPumpSuspended;
        CHECK(host.Output("Echo(SendKeysTo(\"Key Target Elsewhere\", \"aB\"))\nEcho(KeyToggleGet(@CAPSLOCK))") ==
              "0|" + on);
        ctx.run.dialogCallState &= ~RunState::kPumpSuspended;
        CHECK(target.TextOnce("aB") == "aB");
        Key('A', true);
        Key('A', false);
        CHECK(target.TextOnce("aB" + a) == "aB" + a);
        CHECK(host.Output("Echo(KeyToggleGet(@CAPSLOCK))") == on);
    }
    CHECK(host.Output("KeyToggleSet(@CAPSLOCK, 0)\nEcho(KeyToggleGet(@CAPSLOCK))") == "0");
    DestroyWindow(other);
}

TEST_CASE("keys for a console go without pauses, with Num Lock off") {
    TestHost host;
    Context& ctx = host.context();
    KeyTarget console("ConsoleWindowClass");
    CHECK(host.Output("Echo(KeyToggleSet(@NUMLOCK, 1))") == "0");
    const DWORD start = GetTickCount();
    CHECK(host.Output("Echo(SendKey('ab', 1))") == "0");
    CHECK(GetTickCount() - start < 1000);
    CHECK(ctx.input->consoleKeysActive);
    CHECK(console.Text() == "ab");
    CHECK(host.Output("Echo(KeyToggleGet(@NUMLOCK))") == "1");
    // The decision holds for that window and title; without the console mode a renamed window gets the pauses.
    ctx.options.consoleKeyMode = false;
    console.Focus();
    CHECK(host.Output("Echo(SendKey('a'))") == "0");
    CHECK(ctx.input->consoleKeysActive);
    SetWindowTextA(console.frame, "Renamed console");
    console.Focus();
    const DWORD paused = GetTickCount();
    CHECK(host.Output("Echo(SendKey('ab', 0.5))\nEcho(KeyToggleSet(@NUMLOCK, 0))") == "0|1");
    CHECK(GetTickCount() - paused >= 1000);
    CHECK_FALSE(ctx.input->consoleKeysActive);
}

// No foreground window clears both modes and is remembered as the last window, so the console is decided again.
TEST_CASE("a console that comes forward again after no window at all") {
    TestHost host;
    Context& ctx = host.context();
    KeyTarget console("ConsoleWindowClass");
    TrackKeyWindow(ctx, console.frame);
    CHECK(ctx.input->consoleKeysActive);
    TrackKeyWindow(ctx, nullptr);
    CHECK_FALSE(ctx.input->consoleKeysActive);
    TrackKeyWindow(ctx, console.frame);
    CHECK(ctx.input->consoleKeysActive);
}

TEST_CASE("SendKeysTo activates its window first") {
    TestHost host;
    KeyTarget target;
    const HWND other =
        CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    host.context().options.windowRetryCount = 0;
    CHECK(host.Output("Echo(SendKeysTo(\"Key Targ\", \"hi\", 0))") == "0");
    CHECK(GetForegroundWindow() == target.frame);
    SetFocus(target.edit);
    CHECK(host.Output("Echo(SendKeysTo(\"Key Target~\", \"{!}\", 0))") == "0");
    CHECK(target.Text().find('!') != std::string::npos);
    CHECK(host.Output("SendKeysTo(\"No such window here\", \"x\", 0)") == "error 1045");
    CHECK(host.Output("SendKeysChild(\"Key Target\", \"No such child\", \"x\", 0)") == "error 1368");
    char id[17];
    wsprintfA(id, "#WIN$ID#%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(target.edit)));
    const std::string child = std::string("SendKeysChild(\"Key Target\", \"") + id + "\", \"xy\", 0)";
    target.Focus();
    CHECK(host.Output("Echo(" + child + ")") == "0");
    CHECK(target.Text() == "xy");
    EnableWindow(target.edit, FALSE);
    target.Focus();
    CHECK(host.Output("Echo(" + child + ")") == "0");  // a disabled child gets no keys
    CHECK(target.Text().empty());
    DestroyWindow(other);
}

TEST_CASE("IsKeyDown reads Shift and Ctrl, and the right mouse button as Shift") {
    TestHost host;
    KeyTarget target;
    CHECK(host.Output("Echo(IsKeyDown(@SHIFT) : IsKeyDown(@CTRL) : IsKeyDown(3))") == "000");
    Key(VK_SHIFT, true);
    CHECK(host.Output("Echo(IsKeyDown(@SHIFT) : IsKeyDown(@CTRL) : IsKeyDown(0) : IsKeyDown(3) : IsKeyDown(7))") ==
          "10010");
    Key(VK_CONTROL, true);
    CHECK(host.Output("Echo(IsKeyDown(0))") == "1");
    Key(VK_CONTROL, false);
    Key(VK_SHIFT, false);
    mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
    CHECK(host.Output("Echo(IsKeyDown(@SHIFT))") == "1");
    mouse_event(MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
    KeyTarget::Pump();
}

TEST_CASE("IgnoreInput keeps the script's lock state") {
    TestHost host;
    CHECK(host.Output("Echo(IgnoreInput(2))\nEcho(IgnoreInput(-1))") == "-1|0");
    CHECK(host.Output("Echo(IgnoreInput(1))\nEcho(IgnoreInput(-1))\nEcho(IgnoreInput(0))\nEcho(IgnoreInput(-1))") ==
          "0|1|1|0");
}

TEST_CASE("title patterns") {
    struct Row {
        const char* pattern;
        bool matches;
    };
    const Row rows[] = {
        {"Untitled", true},
        {"Untitled - Notepad", true},
        {"Untitled - Notepad~", true},
        {"Untitled~", false},
        {"untitled", false},
        {"~Notepad", true},
        {"~Notepad~", true},
        {"~Untitled~", false},
        {"~titled - N", true},
        {"Untitled - Notepad!", false},
        {"~", false},
    };
    for (const Row& row : rows) {
        CAPTURE(row.pattern);
        CHECK(MatchTitle<char>("Untitled - Notepad", row.pattern) == row.matches);
    }
    CHECK(MatchTitle<char>("ab~", "ab~~"));
}

TEST_CASE("the hot-key names") {
    CHECK(HotKeyCode("F5") == 0x1074);
    CHECK(HotKeyCode("DELETE") == 0x102E);
    CHECK(HotKeyCode("ENTER") == 0x0D);
    CHECK(HotKeyCode("SP") == 0x20);
    CHECK(HotKeyCode("NUMPAD/") == 0x106F);
    CHECK(!HotKeyCode("XYZ"));
    CHECK(!HotKeyCode("f5"));
    CHECK(!HotKeyCode("CANCEL"));
}

TEST_CASE("WaitForKey and WaitForKeyEx find the key pressed with its exact modifiers") {
    TestHost host;
    KeyTarget target;
    CHECK(host.Output("WaitForKey(\"+\", \"\", \"\", \"\", \"\")") == "error 3123");
    CHECK(host.Output("WaitForKeyEx(\"a\t^!\", 0)") == "error 3123");
    CHECK(host.Output("Echo(WaitForKeyEx(\"{F1}\ta\", 0))") == "0");

    Key(VK_SHIFT, true);
    Key('A', true);
    CHECK(host.Output("Echo(WaitForKey(\"{F1}\", \"+a\", \"\", \"\", \"\"))") == "2");
    Key('A', false);
    Key(VK_SHIFT, false);

    // An empty item keeps its number and matches nothing; an unknown name stands for its first letter.
    Key('F', true);
    CHECK(host.Output("Echo(WaitForKeyEx(\"a\t\t+f\t{FOO}\", 0))") == "4");
    Key('F', false);
    CHECK(host.Output("Echo(WaitForKeyEx(\"x\tq\", 0))") == "0");
    Key('Q', true);
    CHECK(host.Output("Echo(WaitForKeyEx(\"x\t\tz\", 0))") == "0");  // the earlier second item is gone
    Key('Q', false);
    Key(VK_F5, true);
    CHECK(host.Output("Echo(WaitForKeyEx(\"{F4}\t{f5}\", 1))") == "2");
    Key(VK_F5, false);
    // A brace that is never closed runs to the end of the text.
    Key(VK_TAB, true);
    CHECK(host.Output("Echo(WaitForKeyEx(\"{TAB\", 1))") == "1");
    Key(VK_TAB, false);
    KeyTarget::Pump();

    const DWORD start = GetTickCount();
    CHECK(host.Output("Echo(WaitForKeyEx(\"{F9}\", 0.3))") == "0");
    CHECK(GetTickCount() - start >= 300);
}

TEST_CASE("menu items by their path") {
    TestHost host;
    KeyTarget target;
    const HMENU menu = GetMenu(target.frame);
    Context& ctx = host.context();
    CHECK(FindMenuItemId(ctx, "File Open", menu) == kOpenId);
    CHECK(FindMenuItemId(ctx, "file  open...", menu) == kOpenId);
    CHECK(FindMenuItemId(ctx, "FileExit\\anything", menu) == kExitId);
    CHECK(FindMenuItemId(ctx, "View Deep Deeper Item", menu) == kDeepId);
    CHECK(FindMenuItemId(ctx, "Edit", menu) == -1);

    // The walk goes ten levels down and no further; what lies deeper is passed over.
    HMENU deepest = CreatePopupMenu();
    AppendMenuA(deepest, MF_STRING, kDeepId, "Bottom");
    std::string path = "Bottom";
    for (int level = 12; level > 0; --level) {
        const HMENU outer = level == 1 ? CreateMenu() : CreatePopupMenu();
        AppendMenuA(outer, MF_POPUP, reinterpret_cast<UINT_PTR>(deepest), ("L" + std::to_string(level)).c_str());
        if (level == 1) AppendMenuA(outer, MF_STRING, kExitId, "After");
        path = "L" + std::to_string(level) + " " + path;
        deepest = outer;
    }
    CHECK(FindMenuItemId(ctx, path, deepest) == -1);
    CHECK(FindMenuItemId(ctx, "After", deepest) == kExitId);
    DestroyMenu(deepest);

    ctx.options.windowActionPause = 0;
    g_lastCommand = 0;
    CHECK(host.Output("Echo(SendMenusTo(\"Key Target\", \"File Open\"))") == "1");
    KeyTarget::Pump();
    CHECK(g_lastCommand == kOpenId);
    CHECK(host.Output("Echo(SendMenusToEx(\"Key Target\", \"File Exit\", \"\", 0, 0))") == "1");
    KeyTarget::Pump();
    CHECK(g_lastCommand == kExitId);
    // A script's path ends at its first backslash (a host's request 15 reads on past it).
    CHECK(host.Output("Echo(SendMenusTo(\"Key Target\", \"File Open\\Exit\"))") == "1");
    KeyTarget::Pump();
    CHECK(g_lastCommand == kOpenId);
    CHECK(host.Output("SendMenusTo(\"Key Target\", \"File Close\")") == "error 1316");
    CHECK(host.Output("SendMenusTo(\"No such window here\", \"File Open\")") == "error 1045");
    CHECK(host.Output("Echo(SendMenusToEx(\"Key Target\", \"File Open\", \"\", 2, 0))") == "0");
    CHECK(host.Output("SendMenusToEx(\"\", \"File|Open\", \"No.SuchServer\", 1, 0)") == "error 1316");
    SetMenu(target.frame, nullptr);
    CHECK(host.Output("SendMenusTo(\"Key Target\", \"File Open\")") == "error 1315");
}

}  // namespace
}  // namespace tav::test

namespace tav::test {
namespace {

// Another program, waited on until it is ready for each key.
TEST_CASE("SendKeysTo types into notepad") {
    STARTUPINFOA startup{sizeof startup};
    PROCESS_INFORMATION process{};
    char command[] = "notepad.exe";
    REQUIRE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    WaitForInputIdle(process.hProcess, 10000);
    TestHost host;
    host.context().options.keyDelay = 0;
    CHECK(host.Output("Echo(SendKeysTo(\"~Notepad~\", \"Hello{ENTER}+world\"))") == "0");
    HWND frame = nullptr;
    for (int i = 0; i < 50 && !frame; ++i, Sleep(100)) {
        DWORD owner = 0;
        for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
            GetWindowThreadProcessId(window, &owner);
            if (owner == process.dwProcessId && IsWindowVisible(window)) frame = window;
        }
    }
    REQUIRE(frame);
    const HWND edit = FindWindowExA(frame, nullptr, "Edit", nullptr);
    REQUIRE(edit);
    char text[64] = "";
    for (int i = 0; i < 20; ++i, Sleep(100)) {
        SendMessageA(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        if (std::string_view(text) == "Hello\r\nWorld") break;
    }
    CHECK(std::string_view(text) == "Hello\r\nWorld");
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace
}  // namespace tav::test
