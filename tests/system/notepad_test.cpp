// The real notepad, driven by a script: its window is waited for, activated, typed into, moved and closed.
//
// The test starts the program and types the keys itself, as the script's own launch and keystroke built-ins would.
#include "tests/support/test_host.h"

#include "base/handles.h"

namespace tav::test {
namespace {

void Type(const std::string& keys) {
    for (const char key : keys) {
        keybd_event(key, 0, 0, 0);
        keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    }
}

std::string EditText(HWND notepad) {
    const HWND edit = FindWindowExA(notepad, nullptr, "Edit", nullptr);
    char text[256] = "";
    SendMessageA(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

TEST_CASE("a script drives notepad") {
    TestHost host;
    host.context().options.windowRetryCount = 0;
    STARTUPINFOA startup{.cb = sizeof startup};
    PROCESS_INFORMATION started{};
    char command[] = "notepad.exe";
    REQUIRE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
    const KernelHandle process(started.hProcess), thread(started.hThread);

    CHECK(host.Output("Echo(WinWaitExist('~Notepad', 20))\n"
                      "Echo(WinWaitReady('~Notepad', 5000))\n"
                      "Echo(WinActivate('~Notepad'))\n"
                      "Echo(WinGetActive())") == "1|1|1|Untitled - Notepad");
    Type("HELLO");
    const HWND notepad = FindWindowA("Notepad", nullptr);
    for (int i = 0; i < 50 && EditText(notepad) != "hello"; ++i) Sleep(100);
    CHECK(EditText(notepad) == "hello");
    CHECK(host.Output("Echo(WinExeName('~Notepad'))") == "notepad");
    CHECK(host.Output("Echo(WinPlace(250, 250, 750, 750, '~Notepad'))") == "1");
    RECT rect{};
    GetWindowRect(notepad, &rect);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    CHECK(rect.left == cx / 4);
    CHECK(rect.bottom == cy * 3 / 4);
    // Pixels back to units lose at most one unit.
    int left = 0, top = 0, right = 0, bottom = 0;
    CHECK(sscanf(host.Output("Echo(WinPosition('~Notepad'))").c_str(), "%d,%d,%d,%d", &left, &top, &right, &bottom) ==
          4);
    for (const int units : {left, top}) CHECK((units == 249 || units == 250));
    for (const int units : {right, bottom}) CHECK((units == 749 || units == 750));

    // Notepad asks whether to save the text; the script answers in its box.
    CHECK(host.Output("Echo(WinClose('~Notepad'))\n"
                      "Echo(WinWaitExist('Notepad~', 10))\n"
                      "Echo(WinIdGet('Notepad~') != '')") == "1|1|1");
    const HWND box = FindWindowA("#32770", "Notepad");
    REQUIRE(box);
    CHECK(host.Output("Echo(MsgTextGet('Notepad') != '')") == "1");
    // "No" is the second button of the box.
    PostMessageA(box, WM_COMMAND, IDNO, 0);
    // WinWaitClose answers whether it saw the window after its first pause, which a quick close may not leave.
    CHECK(host.Output("WinWaitClose('~Notepad', 10)\nEcho(WinExist('~Notepad'))") == "0");
    CHECK(WaitForSingleObject(process.get(), 10000) == WAIT_OBJECT_0);
}

}  // namespace
}  // namespace tav::test
