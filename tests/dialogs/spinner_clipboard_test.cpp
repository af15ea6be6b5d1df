// A spinner's edit takes only integers within its range, typed or pasted, and leaves the clipboard as it was.
#include "tests/support/window_driver.h"

namespace tav::test {
namespace {

struct Seen {
    std::string pasted, signed_, filtered;
    std::wstring clipboard;
};

void SetClipboardText(HWND owner, const std::wstring& text) {
    OpenClipboard(owner);
    EmptyClipboard();
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    OpenClipboard(owner);
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

BOOL CALLBACK FindEdit(HWND child, LPARAM found) {
    wchar_t name[16] = L"";
    GetClassNameW(child, name, 16);
    if (_wcsicmp(name, L"Edit") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
}

void TypeAndPaste(HWND dialog, Seen& seen) {
    HWND edit = nullptr;
    EnumChildWindows(dialog, FindEdit, reinterpret_cast<LPARAM>(&edit));

    SetClipboardText(dialog, L" 1 2 ");
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_PASTE, 0, 0);
    seen.pasted = WindowText(edit);
    seen.clipboard = ClipboardText(dialog);

    SetWindowTextW(edit, L"5");
    SendMessageW(edit, EM_SETSEL, 1, 1);
    SendMessageW(edit, WM_CHAR, L'-', 0);
    seen.signed_ = WindowText(edit);
    SendMessageW(edit, WM_CHAR, L'x', 0);
    seen.filtered = WindowText(edit);

    SetWindowTextW(edit, L"7");
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

TEST_CASE("a spinner clamps what is typed or pasted to its range") {
    TestHost host;
    Seen seen;
    const std::string output = RunWithSteps(host, R"(
DFormat = `TMDLGEDT,6.2`
DWidth = 120
DHeight = 60
DNumControls = 2
D001 = `8,8,60,12,SPINNER,sp,count,"4",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D002 = `8,30,40,14,PUSHBUTTON,ok,DEFAULT,"",1,2,@csdefbutton,DEFAULT,DEFAULT,DEFAULT`
count = "10|1"
Echo(Dialog("D"))
Echo(count)
)",
                                            {[&](HWND dialog) { TypeAndPaste(dialog, seen); }});
    // The limits may come in either order.
    CHECK(seen.pasted == "10");
    CHECK(seen.clipboard == L" 1 2 ");
    CHECK(seen.signed_ == "1");
    CHECK(seen.filtered == "1");
    CHECK(output == "1|7");
}

// Inserting the cleaned text by hand must not pass by what the edit itself refuses.
TEST_CASE("a read-only spinner takes no paste") {
    TestHost host;
    std::string shown;
    RunWithSteps(host, R"(
DFormat = `TMDLGEDT,6.2`
DWidth = 120
DHeight = 60
DNumControls = 1
D001 = `8,8,60,12,SPINNER,sp,count,"4",DEFAULT,1,@csreadonly,DEFAULT,DEFAULT,DEFAULT`
count = "1|10"
Dialog("D")
)",
                 {[&](HWND dialog) {
                     HWND edit = nullptr;
                     EnumChildWindows(dialog, FindEdit, reinterpret_cast<LPARAM>(&edit));
                     SetClipboardText(dialog, L"7");
                     SendMessageW(edit, EM_SETSEL, 0, -1);
                     SendMessageW(edit, WM_PASTE, 0, 0);
                     shown = WindowText(edit);
                     PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                 }});
    CHECK(shown == "4");
}

}  // namespace
}  // namespace tav::test
