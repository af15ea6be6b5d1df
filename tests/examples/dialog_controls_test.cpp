// The dialog example, run as a user would run it: the menu item and the picture button fill the notes, and OK ends
// the dialog with every control's value written back.
#include "tests/support/test_host.h"

#include <fstream>
#include <sstream>

#include "tests/support/window_driver.h"

namespace tav::test {
namespace {

// The example lies two folders above this file; under Wine the Linux root is drive Z.
std::string ExampleScript(const char* name) {
    std::string path = __FILE__;
    path = "Z:" + path.substr(0, path.rfind("/tests/")) + "/examples/" + name;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Controls' ids are their index in tab order plus 100; the five menu records come first.
constexpr int kPictureButton = 100 + 5 + 14;
constexpr int kOkButton = 100 + 5 + 18;

void Click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

TEST_CASE("the dialog example fills its notes from the menu and the picture button, and OK collects the values") {
    TestHost host;
    const std::string script = ExampleScript("dialog_controls.tav");
    REQUIRE(!script.empty());
    std::string notes;
    const std::string output =
        RunWithSteps(host, script,
                     {[](HWND dialog) {
                          const HMENU file = GetSubMenu(GetMenu(dialog), 0);
                          PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetMenuItemID(file, 0), 0), 0);
                      },
                      [](HWND dialog) { Click(dialog, kPictureButton); },
                      [&](HWND dialog) {
                          wchar_t text[100] = L"";
                          GetWindowTextW(GetDlgItem(dialog, 100 + 5 + 9), text, 100);
                          notes = Narrow(text);
                          Click(dialog, kOkButton);
                      }});
    CHECK(notes == "Filled 2 time(s)");
    CHECK(output ==
          "button 1, name World, size 2, extras 1|"
          "fruit pear, colour green, count 3, day 2026:12:24:00:00:00|"
          "notes Filled 2 time(s), filled 2");
    wchar_t scratch[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"TEMP", scratch, MAX_PATH);
    CHECK(GetFileAttributesW((std::wstring(scratch) + L"\\tav_dialog_controls").c_str()) == INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tav::test
