// The helpers that every box uses.
#include "tests/support/window_driver.h"

#include "engine/boxes.h"

namespace tav::test {
namespace {

TEST_CASE("a message box shows at most 20000 characters of its text") {
    TestHost host;
    std::string shown;
    const Step readAndClose = [&shown](HWND box) {
        shown = WindowText(GetDlgItem(box, 0xFFFF));
        Press(box, IDOK);
    };
    const BoxDriver driver({readAndClose, readAndClose});
    CHECK(MyMessageBox<char>(host.context(), nullptr, std::string(25000, 'x'), "title", MB_OK) == IDOK);
    CHECK(shown == std::string(20000, 'x') + "...");
    CHECK(MyMessageBox<wchar_t>(host.context(), nullptr, std::wstring(20000, L'y'), L"title", MB_OK) == IDOK);
    CHECK(shown == std::string(20000, 'y'));
    CHECK(driver.stepsDone() == 2);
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
