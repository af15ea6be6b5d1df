// The helpers that every box uses.
#include "tests/support/test_host.h"

#include "engine/boxes.h"

namespace tav::test {
namespace {

std::string g_shownText;

BOOL CALLBACK ReadAndClose(HWND window, LPARAM) {
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) != "#32770" || !IsWindowVisible(window)) return TRUE;
    const HWND text = GetDlgItem(window, 0xFFFF);
    g_shownText.resize(30000);
    g_shownText.resize(GetWindowTextA(text, g_shownText.data(), static_cast<int>(g_shownText.size())));
    PostMessageA(window, WM_COMMAND, IDOK, 0);
    return FALSE;
}

void CALLBACK Answer(HWND, UINT, UINT_PTR, DWORD) { EnumThreadWindows(GetCurrentThreadId(), ReadAndClose, 0); }

TEST_CASE("a message box shows at most 20000 characters of its text") {
    TestHost host;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, Answer);
    CHECK(MyMessageBox<char>(host.context(), nullptr, std::string(25000, 'x'), "title", MB_OK) == IDOK);
    CHECK(g_shownText == std::string(20000, 'x') + "...");
    CHECK(MyMessageBox<wchar_t>(host.context(), nullptr, std::wstring(20000, L'y'), L"title", MB_OK) == IDOK);
    CHECK(g_shownText == std::string(20000, 'y'));
    KillTimer(nullptr, timer);
}

TEST_CASE("a window is centred on the screen, also when it is larger than the screen") {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    for (const auto& [width, height] : {std::pair{101, 51}, std::pair{screenWidth + 201, screenHeight + 101}}) {
        const HWND window =
            CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
        REQUIRE(window);
        CenterWindow(window);
        RECT frame{};
        GetWindowRect(window, &frame);
        CHECK(frame.left == (screenWidth - width) / 2);
        CHECK(frame.top == (screenHeight - height) / 2);
        CHECK(frame.right - frame.left == width);
        DestroyWindow(window);
    }
}

}  // namespace
}  // namespace tav::test
