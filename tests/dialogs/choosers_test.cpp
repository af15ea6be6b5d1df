// The file and folder choosers, shown for real and answered from a timer; the folder browser's handling of typed
// names through its callback, since the browser here never reports a typed name.
#include "tests/dialogs/box_steps.h"
#include "tests/support/test_host.h"

#include <commctrl.h>
#include <shlobj.h>

#include "dialogs/folder_chooser.h"

namespace tav::test {
namespace {

std::string CurrentDirectory() {
    char buffer[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, buffer);
    return buffer;
}

// A folder "pick" in the current directory with two files.
std::string MakeFolder() {
    const std::string folder = CurrentDirectory() + "\\pick";
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteTestFile("pick\\a.txt", "a");
    WriteTestFile("pick\\b.txt", "b");
    return folder;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The text of the folder that the browser's tree has selected.
std::string SelectedFolder(HWND box) {
    const HWND tree = FindWindowExW(box, nullptr, L"SysTreeView32", nullptr);
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    char text[MAX_PATH] = "";
    TVITEMA entry{TVIF_TEXT, item};
    entry.pszText = text;
    entry.cchTextMax = MAX_PATH;
    if (!tree || !item || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&entry))) return {};
    return text;
}

// The browser may still be filling its tree when it shows: the step waits, a little, for the folder it was asked
// to start in.
Step OnceSelected(const std::string& folder, Step then) {
    return [folder, then](HWND box) {
        for (int wait = 0; wait < 100 && SelectedFolder(box) != folder; ++wait) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(20);
        }
        CHECK(SelectedFolder(box) == folder);
        then(box);
    };
}

// The file name field of the dialogs without the Explorer look.
constexpr int kOldFileNameEdit = 0x480;

TEST_CASE("AskFileName opens and saves through the classic dialogs") {
    TestHost host;
    const std::string folder = MakeFolder();
    const std::string here = CurrentDirectory();
    // The folder's trailing backslash is dropped, a trailing '|' after the last pattern is allowed.
    const auto ask = [&](const std::string& name, int mode) {
        return "Echo(AskFileName('t', " + Quoted(folder + "\\") + ", 'Text|*.txt|All|*.*|', " + Quoted(name) + ", " +
               std::to_string(mode) + "))";
    };
    RECT frame{};
    const Step measure = [&](HWND box) {
        GetWindowRect(box, &frame);
        Press(box, IDOK);
    };
    CHECK(Answered(host, ask("a.txt", 1), {measure}) == folder + "\\a.txt");
    // The dialog is centred on the screen.
    CHECK(frame.left == (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
    CHECK(frame.top == (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);
    // Saving over a file asks first in mode 0 only.
    size_t steps = 0;
    CHECK(Answered(host, ask("b.txt", 3), {Pressing(IDOK), Pressing(IDYES)}, &steps) == folder + "\\b.txt");
    CHECK(steps == 1);
    CHECK(Answered(host, ask("b.txt", 0), {Pressing(IDOK), Pressing(IDYES)}, &steps) == folder + "\\b.txt");
    CHECK(steps == 2);
    CHECK(Answered(host, ask("new.txt", 0), {Pressing(IDOK)}) == folder + "\\new.txt");

    // Several files: their full names, and their folder becomes the current one.
    CHECK(Answered(host, ask("\"a.txt\" \"b.txt\"", 2) + "\nEcho(DirGet())", {Pressing(IDOK)}) ==
          folder + "\\a.txt\t" + folder + "\\b.txt|" + folder + "\\");
    SetCurrentDirectoryA(here.c_str());
    CHECK(Answered(host, "IntControl(29, '+', 0, 0, 0)\n" + ask("\"a.txt\" \"b.txt\"", 2), {Pressing(IDOK)}) ==
          folder + "\\a.txt+" + folder + "\\b.txt");
    SetCurrentDirectoryA(here.c_str());
    CHECK(Answered(host, ask("b.txt", 2), {Pressing(IDOK)}) == folder + "\\b.txt");

    CHECK(Answered(host, ask("a.txt", 1) + "\nexit\n:CANCEL\nEcho('cancelled')", {Pressing(IDCANCEL)}) == "cancelled");
}

TEST_CASE("the old dialogs' choice of one file is not mixed with what is left of a longer default name") {
    TestHost host;
    const std::string folder = MakeFolder();
    const Restore older(g_system.osNewShell, false);
    const Step pick = [](HWND box) {
        SetDlgItemTextA(box, kOldFileNameEdit, "a.txt");
        Press(box, IDOK);
    };
    const std::string name(150, 'z');
    CHECK(Answered(host, "Echo(AskFileName('t', " + Quoted(folder) + ", '', " + Quoted(name) + ", 2))", {pick}) ==
          folder + "\\a.txt");
}

TEST_CASE("AskFileName in the modes above 100 uses the shell's dialog") {
    TestHost host;
    const std::string folder = MakeFolder();
    const auto ask = [&](const std::string& name, int mode) {
        return "Echo(AskFileName('t', " + Quoted(folder) + ", 'Text|*.txt|All|*.*', " + Quoted(name) + ", " +
               std::to_string(mode) + "))";
    };
    CHECK(Answered(host, ask("a.txt", 101), {Pressing(IDOK)}) == folder + "\\a.txt");
    CHECK(Answered(host, ask("b.txt", 103), {Pressing(IDOK)}) == folder + "\\b.txt");
    CHECK(Answered(host, ask("c.txt", 100), {Pressing(IDOK)}) == folder + "\\c.txt");
    CHECK(Answered(host, ask("a.txt", 102) + "\nexit\n:CANCEL\nEcho('cancelled')", {Pressing(IDCANCEL)}) ==
          "cancelled");
}

TEST_CASE("the shell's dialog joins several names, asks before overwriting and follows the folder") {
    TestHost host;
    const std::string folder = MakeFolder();
    const std::string here = CurrentDirectory();
    WriteTestFile("pick\\c.txt", "c");
    const auto ask = [&](const std::string& start, const std::string& name, int mode) {
        return "Echo(AskFileName('t', " + Quoted(start) + ", '', " + Quoted(name) + ", " + std::to_string(mode) + "))";
    };
    // Three names in the dialog's order, by TAB or by the delimiter that IntControl 29 set, and the current
    // directory is the folder they were chosen in.
    CHECK(Answered(host, ask(folder, "\"a.txt\" \"b.txt\" \"c.txt\"", 102) + "\nEcho(DirGet())", {Pressing(IDOK)}) ==
          folder + "\\a.txt\t" + folder + "\\b.txt\t" + folder + "\\c.txt|" + folder + "\\");
    SetCurrentDirectoryA(here.c_str());
    CHECK(Answered(host, "IntControl(29, '+', 0, 0, 0)\n" + ask(folder, "\"a.txt\" \"c.txt\"", 102),
                   {Pressing(IDOK)}) == folder + "\\a.txt+" + folder + "\\c.txt");
    SetCurrentDirectoryA(here.c_str());

    // Mode 100 asks before saving over a file, mode 103 does not.
    size_t steps = 0;
    CHECK(Answered(host, ask(folder, "b.txt", 100), {Pressing(IDOK), Pressing(IDYES)}, &steps) == folder + "\\b.txt");
    CHECK(steps == 2);
    CHECK(Answered(host, ask(folder, "b.txt", 103), {Pressing(IDOK), Pressing(IDYES)}, &steps) == folder + "\\b.txt");
    CHECK(steps == 1);

    // A folder that is not there opens the dialog in the current directory.
    SetCurrentDirectoryA(folder.c_str());
    CHECK(Answered(host, ask(folder + "\\nowhere", "a.txt", 101), {Pressing(IDOK)}) == folder + "\\a.txt");
    SetCurrentDirectoryA(here.c_str());
}

TEST_CASE("AskDirectory hands back the chosen folder with a backslash") {
    TestHost host;
    const std::string folder = MakeFolder();
    bool okEnabled = false;
    std::string status;
    const Step look = [&](HWND box) {
        okEnabled = IsWindowEnabled(GetDlgItem(box, IDOK));
        Press(box, IDOK);
    };
    CHECK(Answered(host, "Echo(AskDirectory('Where?', '', " + Quoted(folder + "\\") + ", '', 0))",
                   {OnceSelected("pick", look)}) == folder + "\\");
    CHECK(okEnabled);
    CHECK(Answered(host, "Echo(AskDirectory('Where?', '', " + Quoted(folder) + ", '', 32|16|8))",
                   {OnceSelected("pick", Pressing(IDOK))}) == folder + "\\");
    CHECK(Answered(host, "AskDirectory('Where?', '', '', '', 0)\nexit\n:CANCEL\nEcho('cancelled')",
                   {Pressing(IDCANCEL)}) == "cancelled");
}

TEST_CASE("a typed folder name is completed from the selected folder, and confirmed when it is missing") {
    TestHost host;
    Context& ctx = host.context();
    const std::string base = MakeFolder();
    const std::wstring folder(base.begin(), base.end());
    const auto typed = [&](const wchar_t* name, bool newStyle = false) {
        BrowseState state{&ctx};
        state.selectedPath = folder;
        state.newStyle = newStyle;
        CHECK(BrowseCallbackProcW(nullptr, BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(name),
                                  reinterpret_cast<LPARAM>(&state)) == 0);
        return state.result;
    };
    CHECK(typed(L"new") == folder + L"\\new");
    CHECK(typed(L" new ", true) == folder + L"\\new");
    CHECK(typed(L"d:\\elsewhere") == L"d:\\elsewhere");
    CHECK(typed(L"\\top") == folder.substr(0, 2) + L"\\top");
    CHECK(typed(L"..\\up") == folder.substr(0, folder.rfind('\\')) + L"\\up");
    // A network name is full already; a name that climbs above the root cannot be expanded and stays below the
    // selected folder.
    CHECK(typed(L"\\\\server\\share") == L"\\\\server\\share");
    const std::wstring tooHigh = L"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\x";
    CHECK(typed(tooHigh.c_str()) == folder + L"\\" + tooHigh);

    // With confirmation: an existing folder passes, a missing one is asked about.
    const auto confirmed = [&](const wchar_t* name, std::vector<Step> steps, int expected) {
        BrowseState state{&ctx};
        state.selectedPath = folder;
        state.confirmMissing = true;
        state.confirmCaption = L"Make it?";
        std::string caption;
        if (!steps.empty()) {
            const Step answer = steps[0];
            steps[0] = [&caption, answer](HWND box) {
                caption = WindowText(box);
                answer(box);
            };
        }
        const BoxDriver driver(std::move(steps));
        CHECK(BrowseCallbackProcW(nullptr, BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(name),
                                  reinterpret_cast<LPARAM>(&state)) == expected);
        CHECK(caption == (driver.stepsDone() ? "Make it?" : ""));
        return state.result;
    };
    CreateDirectoryA((base + "\\sub").c_str(), nullptr);
    CHECK(confirmed(L"sub", {}, 0) == folder + L"\\sub");
    CHECK(confirmed(L"missing", {Pressing(IDYES)}, 0) == folder + L"\\missing");
    CHECK(confirmed(L"missing", {Pressing(IDNO)}, 1).empty());
    ctx.ClearError();
    confirmed(L"missing", {Pressing(IDCANCEL)}, 0);
    CHECK(ctx.error.number == Error::Cancel);
    ctx.ClearError();
}

TEST_CASE("a shortcut to a folder stands for the folder it points to") {
    TestHost host;
    const std::string base = MakeFolder();
    CreateDirectoryA((base + "\\target").c_str(), nullptr);
    REQUIRE(host.Output("Echo(ShortcutMake(" + Quoted(base + "\\to.lnk") + ", " + Quoted(base + "\\target") +
                        ", '', '', 0))") == "1");
    const std::wstring folder(base.begin(), base.end());
    BrowseState state{&host.context()};
    state.pathFromIdList = SHGetPathFromIDListW;
    state.bindToParent = SHBindToParent;
    const auto select = [&](const std::wstring& path) {
        PIDLIST_ABSOLUTE list = ILCreateFromPathW(path.c_str());
        REQUIRE(list);
        BrowseCallbackProcW(nullptr, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(list), reinterpret_cast<LPARAM>(&state));
        ILFree(list);
        return state.selectedPath;
    };
    CHECK(select(folder + L"\\to.lnk") == folder + L"\\target");
    CHECK(select(folder) == folder);
    // A file is no folder: nothing is selected.
    CHECK(select(folder + L"\\a.txt").empty());
}

}  // namespace
}  // namespace tav::test
