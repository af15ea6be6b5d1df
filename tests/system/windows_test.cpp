// The window built-ins on windows of the test's own process, and the arithmetic of placing and arranging.
#include "tests/support/test_host.h"

#include "base/number_text.h"
#include "builtins/system/window_arrange.h"
#include "builtins/system/window_lists.h"
#include "builtins/system/window_placement.h"
#include "builtins/system/window_search.h"

// RECT lives in the global namespace, where lookup finds its comparison.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace tav::test {
namespace {

constexpr char kClass[] = "TavTestWindow";

// A class of the test's own; registering one again changes nothing.
void RegisterTestClass(const char* name = kClass, WNDPROC procedure = DefWindowProcA) {
    const WNDCLASSA windowClass{
        .lpfnWndProc = procedure, .hInstance = GetModuleHandleA(nullptr), .lpszClassName = name};
    RegisterClassA(&windowClass);
}

// A window that goes with the test, unless the test closed it.
struct TestWindow {
    HWND handle;
    explicit TestWindow(const char* title, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND parent = nullptr,
                        const char* className = kClass) {
        RegisterTestClass();
        handle = CreateWindowExA(0, className, title, style, 10, 10, 200, 150, parent, nullptr, nullptr, nullptr);
        REQUIRE(handle);
    }
    ~TestWindow() {
        if (IsWindow(handle)) DestroyWindow(handle);
    }
    std::string id() const { return FormatWinId<char>(handle); }
    std::string number() const { return LongToString(PointerToInt(handle)); }
};

std::string TitleOf(HWND window) { return WindowTitle<char>(window); }

// A host whose searches are not retried and whose waits do not linger.
struct QuickHost : TestHost {
    QuickHost() {
        context().options.windowRetryCount = 0;
        context().options.windowWaitDelay = 0;
    }
};

TEST_CASE("title patterns") {
    struct Row {
        std::string title;
        std::string pattern;
        bool matches;
    };
    const Row rows[] = {
        {"Notepad - a.txt", "Note", true},
        {"Notepad - a.txt", "Notepad~", false},
        {"Notepad - a.txt", "Notepad - a.txt~", true},
        {"Notepad - a.txt", "~a.txt", true},
        {"Notepad - a.txt", "~pad", true},
        {"Notepad - a.txt", "~a.txt~", true},
        {"Notepad - a.txt", "~pad~", false},
        {"Notepad - a.txt", "notepad", false},
        {"Notepad - a.txt", "Notepad - a.txt and more", false},
        {"x box x", "~x~", true},
        {"x box", "~x~", true},
        {"x boy", "~x~", false},
        {"~tilde", "~", true},
        {"tilde", "~", false},
        {"anything", "~~", false},
        {"a", "a~", true},
        {"ab", "a~", false},
        {"a~b", "~~b", true},
        {"ends b~", "~b~~", true},
        {"anything", "", true},
    };
    for (const Row& row : rows) {
        CAPTURE(row.title);
        CAPTURE(row.pattern);
        CHECK(MatchTitle<char>(row.title, row.pattern) == row.matches);
        CHECK(MatchTitle<wchar_t>(Widen(row.title), Widen(row.pattern)) == row.matches);
    }
}

TEST_CASE("window ids") {
    const TestWindow window("Id window");
    const std::string id = window.id();
    CHECK(id == Format("#WIN$ID#%08lX", static_cast<unsigned long>(PointerToInt(window.handle))));
    CHECK(ParseWinId<char>(id, true) == window.handle);
    CHECK(ParseWinId<wchar_t>(Widen(Lowercase(id).replace(0, 8, "#WIN$ID#")), true) == window.handle);
    CHECK_FALSE(IsWinId<char>(Lowercase(id)));
    CHECK_FALSE(IsWinId<char>(id.substr(1)));
    CHECK_FALSE(IsWinId<char>(id + "0"));
    CHECK(ParseWinId<char>("#WIN$ID#0000000Z", false) == IntToPointer<HWND>(-2));
    CHECK(ParseWinId<char>("#WIN$ID#0000000Z", true) == nullptr);
}

TEST_CASE("finding windows by title, id and parent") {
    QuickHost host;
    const TestWindow alpha("Alpha One");
    const TestWindow oldApp("WinOldAp");
    const TestWindow child("Child", WS_CHILD | WS_VISIBLE, alpha.handle);
    const TestWindow grandchild("Grandchild", WS_CHILD | WS_VISIBLE, child.handle);
    const TestWindow oldChild("WinOldAp", WS_CHILD | WS_VISIBLE, alpha.handle);
    const TestWindow stranger("Stranger", WS_CHILD, oldApp.handle);

    CHECK(host.Output("Echo(WinExist('Alpha'))\nEcho(WinExist('Alpha One~'))\nEcho(WinExist('Alpha~'))") == "1|1|0");
    CHECK(host.Output("Echo(WinExist('~One'))\nEcho(WinExist('alpha'))") == "1|0");
    CHECK(host.Output("Echo(WinExist('WinOldAp'))\nEcho(WinExistChild('Alpha One', 'WinOldAp'))") == "0|1");
    CHECK(host.Output("Echo(WinIdGet('Alpha One'))") == alpha.id());
    CHECK(host.Output("Echo(WinIdGet('Alpha One', 'Grand'))") == grandchild.id());
    CHECK(host.Output("Echo(WinExistChild('Alpha One', '" + stranger.id() + "'))") == "0");
    CHECK(host.Output("Echo(WinExistChild('Alpha One', '" + grandchild.id() + "'))") == "1");
    CHECK(host.Output("Echo(DllHwnd('Alpha One'))") == alpha.number());
    // A title held only as wide text, as WinIdConvert gives it.
    CHECK(host.Output("id = WinIdConvert(DllHwnd('Alpha One'))\n"
                      "Echo(WinExist(id))\nEcho(WinIdGet(id, 'Grand'))\nEcho(WinItemChild(id))") ==
          "1|" + grandchild.id() + "|Child\tGrandchild");
    CHECK(host.Output("Echo(DllHinst('Alpha One'))") == LongToString(GetWindowLongA(alpha.handle, GWL_HINSTANCE)));
    CHECK(host.Output("Echo(FindWindow('TavTestWindow') != '')") == "1");
    CHECK(host.Output("Echo(WinIsDos('Alpha One'))") == "0");
    // A console's class, in any case, makes a DOS window.
    RegisterTestClass("TTY");
    const TestWindow tty("Console-like", WS_OVERLAPPEDWINDOW, nullptr, "TTY");
    CHECK(host.Output("Echo(WinIsDos('Console-like'))") == "1");
    CHECK(host.Output("WinExist('Nothing like it')\nWinClose('Nothing like it')") == "error 1039");
}

TEST_CASE("the enumeration callbacks are exported by name") {
    const HMODULE core = LoadLibraryA("tavcore.dll");
    REQUIRE(core);
    for (const char* name : {"WinEnumFuncx", "WinEnumDaChild", "WinEnumItem", "WinEnumItemAndId", "WinEnumFromProcId",
                             "WinEnumClose", "WinEnumChildClasses", "WinEnumXXXIcon"}) {
        CAPTURE(name);
        CHECK(bool(GetProcAddress(core, name)));
    }
    FreeLibrary(core);
}

TEST_CASE("a missing window is searched for again once a second") {
    TestHost host;
    host.context().options.windowRetryCount = 2;
    const DWORD start = GetTickCount();
    CHECK(host.Output("WinHide('Nothing like it')") == "error 1040");
    const DWORD took = GetTickCount() - start;
    CHECK(took >= 1900);
    CHECK(took < 3500);

    // These look only once.
    const std::pair<const char*, const char*> once[] = {
        {"IntControl(54, 'Nothing like it', -1, '', '')", "error 1464"},
        {"Echo(WinExist('Nothing like it'))", "0"},
        {"Echo(WinExistChild('Nothing like it', 'x'))", "0"},
        {"WinWaitReady('Nothing like it', 0)", "error 1464"},
        {"WindowOnTop('Nothing like it', -1)", "error 1464"},
        {"WindowOnTop('Nothing like it', -1, 0)", "error 1464"},
    };
    for (const auto& [script, answer] : once) {
        CAPTURE(script);
        const DWORD begun = GetTickCount();
        CHECK(host.Output(script) == answer);
        CHECK(GetTickCount() - begun < 900);
    }
    // WindowOnTop retries when its third argument asks.
    const DWORD again = GetTickCount();
    CHECK(host.Output("WindowOnTop('Nothing like it', -1, 1)") == "error 1464");
    CHECK(GetTickCount() - again >= 1900);
}

TEST_CASE("showing, hiding, sizing, renaming and closing") {
    QuickHost host;
    const TestWindow window("Changing");
    CHECK(host.Output("Echo(WinState('Changing'))") == "2");
    CHECK(host.Output("Echo(WinZoom('Changing'))\nEcho(WinState('Changing'))") == "1|3");
    CHECK(host.Output("Echo(WinShow('Changing'))\nEcho(WinState('Changing'))") == "1|2");
    CHECK(host.Output("Echo(WinIconize('Changing'))\nEcho(WinState('Changing'))") == "1|1");
    CHECK(host.Output("Echo(WinShow('Changing'))\nEcho(WinState('Changing'))") == "1|2");
    CHECK(host.Output("Echo(WinHide('Changing'))\nEcho(WinState('Changing'))") == "1|-1");
    CHECK(host.Output("WinShow('Changing')\nEcho(WinState('Changing'))") == "2");
    CHECK(host.Output("Echo(WinTitle('Changing', 'Renamed'))") == "1");
    CHECK(TitleOf(window.handle) == "Renamed");
    CHECK(host.Output("Echo(WinClose('Renamed'))") == "1");
    CHECK_FALSE(IsWindow(window.handle));
}

TEST_CASE("the program behind a window") {
    QuickHost host;
    const TestWindow window("Own program");
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    CHECK(host.Output("Echo(WinExeName('Own program'))") == "unit_tests");
    CHECK(host.Output("Echo(WinExeName(''))") == path);
}

// Answers WM_USER with the wParam it got.
LRESULT CALLBACK AnswerWParam(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_USER ? static_cast<LRESULT>(wParam) : DefWindowProcA(window, message, wParam, lParam);
}

TEST_CASE("messages, the top of the Z order and the text of a message box") {
    QuickHost host;
    const TestWindow window("Message target");
    CHECK(host.Output("Echo(SendMessageA('" + window.number() + "', 12, 0, 'Narrow'))") == "1");
    CHECK(TitleOf(window.handle) == "Narrow");
    CHECK(host.Output("Echo(SendMessageW('" + window.id() + "', 12, 65536, 'Wide'))") == "1");
    CHECK(TitleOf(window.handle) == "Wide");
    // Only the low 16 bits of wParam go out.
    RegisterTestClass("Answers", AnswerWParam);
    const TestWindow answerer("Answers", WS_POPUP, nullptr, "Answers");
    CHECK(host.Output("Echo(SendMessageA('" + answerer.id() + "', 1024, 65537, ''))\n" + "Echo(SendMessageW('" +
                      answerer.number() + "', 1024, -1, ''))") == "1|65535");
    // A message that fills its lParam up to wParam characters has room for them, whatever the text was.
    const TestWindow longTitle(std::string(3000, 'T').c_str());
    CHECK(host.Output("Echo(SendMessageA('" + longTitle.id() + "', 13, 65535, ''))\n" + "Echo(SendMessageW('" +
                      longTitle.id() + "', 13, 65535, 'w'))") == "3000|3000");
    CHECK(HeapValidate(GetProcessHeap(), 0, nullptr));

    CHECK(host.Output("Echo(WindowOnTop('Wide', 1))\nEcho(WindowOnTop('Wide', -1))") == "1|1");
    CHECK(host.Output("Echo(WindowOnTop('Wide', 0))\nEcho(WindowOnTop('Wide', -1))") == "1|0");

    const TestWindow box("Box title", WS_POPUP | WS_VISIBLE, nullptr, "#32770");
    const TestWindow icon("", WS_CHILD | WS_VISIBLE, box.handle, "STATIC");
    const TestWindow message("The message", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX, box.handle, "STATIC");
    CHECK(host.Output("Echo(MsgTextGet('Box title'))") == "The message");
    CHECK(host.Output("Echo(MsgTextGet('" + box.id() + "'))") == "The message");
    CHECK(host.Output("Echo(MsgTextGet('Box'))") == "");
}

// What WinActivChild sends: to the child, and to its parent with the child as wParam.
std::vector<std::pair<UINT, WPARAM>> g_childMessages;

LRESULT CALLBACK RecordChildMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHILDACTIVATE || message == WM_MDIRESTORE) g_childMessages.emplace_back(message, wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_CASE("activating a window, and the popup that a disabled window waits on") {
    QuickHost host;
    const TestWindow first("First to front");
    const TestWindow second("Second to front");
    CHECK(host.Output("Echo(WinActivate('First to'))") == "1");
    CHECK(GetForegroundWindow() == first.handle);
    CHECK(host.Output("Echo(WinGetActive())") == "First to front");
    CHECK(host.Output("Echo(WinActivate('Second to'))") == "1");
    CHECK(GetForegroundWindow() == second.handle);
    // An iconic window is restored instead.
    ShowWindow(second.handle, SW_MINIMIZE);
    CHECK(host.Output("Echo(WinActivate('Second to'))\nEcho(WinState('Second to'))") == "1|2");

    const TestWindow popup("Waiting popup", WS_POPUP | WS_VISIBLE | WS_CAPTION, first.handle);
    EnableWindow(first.handle, FALSE);
    CHECK(host.Output("Echo(WinActivate('First to'))") == "1");
    CHECK(GetForegroundWindow() == popup.handle);

    const TestWindow child("Disabled child", WS_CHILD | WS_VISIBLE | WS_DISABLED, second.handle);
    CHECK(host.Output("Echo(WinActivChild('Second to', 'Disabled'))") == "0");
    CHECK(host.Output("WinActivChild('Second to', 'Missing')") == "error 1368");

    RegisterTestClass("Records", RecordChildMessages);
    const TestWindow frame("Frame of children", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, "Records");
    const TestWindow enabled("Enabled child", WS_CHILD | WS_VISIBLE, frame.handle, "Records");
    g_childMessages.clear();
    CHECK(host.Output("Echo(WinActivChild('Frame of', 'Enabled'))") == "1");
    const auto enabledId = reinterpret_cast<WPARAM>(enabled.handle);
    CHECK(g_childMessages == std::vector<std::pair<UINT, WPARAM>>{
                                 {WM_CHILDACTIVATE, 0}, {WM_MDIRESTORE, enabledId}, {WM_CHILDACTIVATE, 0}});
    CHECK(GetForegroundWindow() == frame.handle);
    CHECK(host.Output("Echo(WinName())") == TitleOf(host.window()));
}

// Visible top-level windows with a title: those that WinCloseNot looks at.
BOOL CALLBACK CountCandidate(HWND window, LPARAM count) {
    if (IsWindowVisible(window) && GetWindowTextLengthA(window) > 0) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

int CloseCandidates() {
    int count = 0;
    EnumWindows(CountCandidate, reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST_CASE("WinCloseNot spares what its arguments name, evaluating them for every window") {
    QuickHost host;
    const TestWindow keep("Keep this one");
    const TestWindow close("Close this one");
    const TestWindow byId("Spared by id");
    const TestWindow longTitle((std::string(200, 'L') + " tail").c_str());
    const TestWindow hidden("Hidden is never closed", WS_OVERLAPPEDWINDOW);
    const int candidates = CloseCandidates();
    const std::string script =
        "#DefineSubroutine Counted(text)\n"
        "calls = calls + 1\n"
        "return text\n"
        "#EndSubroutine\n"
        "calls = 0\n"
        "Echo(WinCloseNot(Counted('Keep'), '~tail~', '" +
        byId.id() +
        "'))\n"
        "Echo(calls)\n";
    CHECK(host.Output(script) == "1|" + std::to_string(candidates + 1));
    CHECK(IsWindow(keep.handle));
    CHECK(IsWindow(byId.handle));
    CHECK(IsWindow(longTitle.handle));
    CHECK(IsWindow(hidden.handle));
    CHECK_FALSE(IsWindow(close.handle));
    CHECK(host.Output("WinCloseNot('a' 'b')") == "error 2038");
}

TEST_CASE("window lists") {
    QuickHost host;
    const TestWindow hidden("Listed hidden", WS_OVERLAPPEDWINDOW);
    const TestWindow first("Listed A");
    const TestWindow second("Listed B");
    const TestWindow child("Child of A", WS_CHILD | WS_VISIBLE, first.handle);
    const TestWindow grandchild("Grandchild of A", WS_CHILD | WS_VISIBLE, child.handle);
    const TestWindow oldChild("WinOldAp", WS_CHILD | WS_VISIBLE, first.handle);
    const TestWindow untitled("", WS_OVERLAPPEDWINDOW | WS_VISIBLE);

    // Newer windows lie higher in the Z order and come first.
    CHECK(host.Output("Echo(WinItemizeEx('Listed', 1, 0))") == "Listed B\tListed A");
    CHECK(host.Output("Echo(WinItemizeEx('Listed', 1, 1))") == "Listed B\tListed A\tListed hidden");
    CHECK(host.Output("Echo(WinItemizeEx('Listed', 0, 0))") == "Listed B");
    CHECK(host.Output("Echo(WinItemizeEx('~A~', 1, 0, 1))") == first.id());
    CHECK(host.Output("Echo(WinItemizeEx('Listed', 1, 0, 2))") ==
          "Listed B|" + second.id() + "|Listed A|" + first.id());
    CHECK(host.Output("Echo(WinItemizeEx('Listed', 1, 0, 5))") == "Listed B\tListed A");
    CHECK(host.Output("Echo(WinItemizeEx('No such', 1, 1))") == "");
    CHECK(host.Output("Echo(WinItemChild('Listed A'))") == "Child of A\tGrandchild of A");

    const std::string self = std::to_string(GetCurrentProcessId());
    const std::string all = host.Output("Echo(WinItemize())");
    CHECK(all.find("Listed hidden\t") != std::string::npos);
    CHECK(all.find("Listed A") != std::string::npos);
    CHECK(host.Output("Echo(WinItemNameId())").find("Listed A|" + first.id()) != std::string::npos);
    const std::string titles = host.Output("Echo(WinItemProcId(" + self + ", 0, 1))");
    CHECK(titles.find("Listed B\tListed A") != std::string::npos);
    CHECK(titles.find("Listed hidden") == std::string::npos);
    CHECK(host.Output("Echo(WinItemProcId(" + self + ", 0, 0))").find(untitled.id()) == std::string::npos);
    CHECK(host.Output("Echo(WinItemProcId(" + self + ", 1, 0))").find(untitled.id()) != std::string::npos);
    CHECK(host.Output("Echo(WinItemProcId(" + self + ", 2, 2))").find("Listed hidden|" + hidden.id() + "|") !=
          std::string::npos);
}

// A window whose title is "ab" when first read and "ab|cd" after, as if it were renamed between two looks.
int g_titleReads = 0;

LRESULT CALLBACK GrowingTitle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_GETTEXT) return DefWindowProcA(window, message, wParam, lParam);
    const std::string title = g_titleReads++ == 0 ? "ab" : "ab|cd";
    return xstrncpy(reinterpret_cast<char*>(lParam), title, wParam);
}

TEST_CASE("a title that grows between the two walks of a list is cut, and only a tab is dropped from its end") {
    QuickHost host;
    RegisterTestClass("Grows", GrowingTitle);
    const TestWindow parent("Growing parent");
    const TestWindow child("", WS_CHILD | WS_VISIBLE, parent.handle, "Grows");
    g_titleReads = 0;
    CHECK(host.Output("Echo(WinItemChild('Growing parent'))") == "ab|");
}

TEST_CASE("the window lists of IntControl") {
    QuickHost host;
    Context& ctx = host.context();
    const TestWindow parent("Classes");
    const TestWindow shown("shown", WS_CHILD | WS_VISIBLE, parent.handle, "STATIC");
    const TestWindow hidden("hidden", WS_CHILD, parent.handle, "BUTTON");
    CHECK(ChildClassMarks(ctx, kClass, {"Static", "Button", "Edit"}) == "2 1 0");
    CHECK(ChildClassMarks(ctx, "NoSuchClass", {"Static", "Button", "Edit"}) == "0 0 0");
    CHECK(ExplorerWindowIds(ctx, 1) == "");
    CHECK(("\t" + DesktopNames(ctx) + "\t").find("\tDefault\t") != std::string::npos);
    const auto ids = DesktopWindowIds(ctx, "Default");
    REQUIRE(ids);
    CHECK(ids->find(parent.id()) != std::string::npos);
    CHECK(ids->back() != '\t');
    CHECK_FALSE(DesktopWindowIds(ctx, "NoSuchDesktop"));
}

TEST_CASE("waiting for windows") {
    QuickHost host;
    const TestWindow window("Waited for");
    const TestWindow child("Waited child", WS_CHILD | WS_VISIBLE, window.handle);
    CHECK(host.Output("Echo(WinWaitExist('Waited', 1))\nEcho(WinWaitChild('Waited for', 'Waited child', 1))") == "1|1");
    const DWORD start = GetTickCount();
    CHECK(host.Output("Echo(WinWaitExist('Never there', 1))") == "0");
    CHECK(GetTickCount() - start >= 900);
    // A window that never existed: the opening pause, one look and one pause.
    const DWORD closeStart = GetTickCount();
    CHECK(host.Output("Echo(WinWaitClose('Never there'))") == "0");
    const DWORD closeTook = GetTickCount() - closeStart;
    CHECK(closeTook >= 1700);
    CHECK(closeTook < 2600);
    // Seen, and still there when the time is up.
    CHECK(host.Output("Echo(WinWaitClose('Waited for', 0))") == "1");
}

Context* g_aborted = nullptr;
HWND g_closing = nullptr;

void CALLBACK PressBreak(HWND, UINT, UINT_PTR, DWORD) { g_aborted->run.abortFlag = true; }
void CALLBACK CloseWaited(HWND, UINT, UINT_PTR, DWORD) { DestroyWindow(g_closing); }

TEST_CASE("a wait ends when its window goes, and a search or wait ends at Ctrl+Break") {
    TestHost host;  // nine retries, and the half-second pause after a wait
    const TestWindow closing("Closes soon");
    g_closing = closing.handle;
    const UINT_PTR closer = SetTimer(nullptr, 0, 2500, CloseWaited);
    const DWORD start = GetTickCount();
    CHECK(host.Output("Echo(WinWaitClose('Closes soon'))") == "1");
    KillTimer(nullptr, closer);
    CHECK(GetTickCount() - start < 4500);

    const TestWindow staying("Stays open");
    g_aborted = &host.context();
    for (const char* script : {"WinHide('Nothing like it')", "WinWaitExist('Nothing like it', -1)",
                               "WinWaitChild('', 'Nothing like it', -1)", "WinWaitClose('Stays open', -1)"}) {
        CAPTURE(script);
        const UINT_PTR timer = SetTimer(nullptr, 0, 300, PressBreak);
        const DWORD pressed = GetTickCount();
        host.Output(script);
        KillTimer(nullptr, timer);
        CHECK(GetTickCount() - pressed < 2500);
    }
}

TEST_CASE("placing and measuring in screen units") {
    QuickHost host;
    const TestWindow window("Placed");
    const TestWindow child("Placed child", WS_CHILD | WS_VISIBLE, window.handle);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // An iconic window is restored first.
    ShowWindow(window.handle, SW_MINIMIZE);
    CHECK(host.Output("Echo(WinPlace(100, 200, 600, 700, 'Placed'))\nEcho(WinState('Placed'))") == "1|2");
    RECT rect{};
    GetWindowRect(window.handle, &rect);
    CHECK(rect.left == cx / 10);
    CHECK(rect.top == cy / 5);
    CHECK(rect.right == cx * 6 / 10);
    CHECK(rect.bottom == cy * 7 / 10);
    CHECK(host.Output("Echo(WinPlace(0, 0, @noresize, @noresize, 'Placed'))") == "1");
    RECT moved{};
    GetWindowRect(window.handle, &moved);
    CHECK(moved.left == 0);
    CHECK(moved.right - moved.left == rect.right - rect.left);
    CHECK(moved.bottom - moved.top == rect.bottom - rect.top);

    // A screen of 1024 x 768 pixels maps these units to whole pixels and back.
    if (cx == 1024 && cy == 768) {
        CHECK(host.Output("WinPlace(125, 250, 500, 750, 'Placed')\nEcho(WinPosition('Placed'))") == "125,250,500,750");
    }
    CHECK(host.Output("Echo(WinPlaceChild(0, 0, 500, 500, 'Placed', 'Placed child'))") == "1");
    RECT client{}, childRect{};
    GetClientRect(window.handle, &client);
    GetWindowRect(child.handle, &childRect);
    CHECK(childRect.right - childRect.left == MulDiv(500, client.right, 1000));
    CHECK(host.Output("Echo(WinPositionChild('Placed', 'Placed child'))") ==
          Format("0,0,%d,%d", MulDiv(MulDiv(500, client.right, 1000), 1000, client.right),
                 MulDiv(MulDiv(500, client.bottom, 1000), 1000, client.bottom)));

    const std::string before = host.Output("Echo(WinPlaceGet(@normal, 'Placed'))");
    CHECK(host.Output("Echo(WinPlaceSet(@normal, 'Placed', '0 0 500 500'))") == before);
    WINDOWPLACEMENT placement{.length = sizeof placement};
    GetWindowPlacement(window.handle, &placement);
    CHECK(placement.rcNormalPosition.right == cx / 2);
    CHECK(placement.rcNormalPosition.bottom == cy / 2);
    CHECK(host.Output("WinPlaceSet(@zoomed, 'Placed', '1 2 3')") == "error 3202");
    // The positions of the iconic and the maximised window are two numbers each.
    CHECK(host.Output("WinPlaceSet(@icon, 'Placed', '500 500')\nEcho(WinPlaceGet(@icon, 'Placed'))") == "500 500");
    GetWindowPlacement(window.handle, &placement);
    CHECK(placement.ptMinPosition.x == cx / 2);
    CHECK(placement.ptMinPosition.y == cy / 2);
    const std::string zoomed = host.Output("Echo(WinPlaceGet(@zoomed, 'Placed'))");
    CHECK(std::ranges::count(zoomed, ' ') == 1);
    CHECK(host.Output("Echo(WinPlaceSet(@zoomed, 'Placed', '0 0'))") == zoomed);
}

TEST_CASE("placing on one screen keeps the window on it; on several nothing is limited") {
    const ScreenMetrics screen{1000, 800, 100, 30};
    const SIZE current{300, 200};
    struct Row {
        int32_t x1, y1, x2, y2;
        PixelPlacement one, several;
    };
    const Row rows[] = {
        {950, 990, 1000, 1000, {900, 770, 100, 30}, {950, 792, 50, 8}},
        {-2000, -5000, 3000, 4000, {-900, -770, 1000, 800}, {-2000, -4000, 5000, 7200}},
        {0, 0, 50, 10, {0, 0, 100, 30}, {0, 0, 50, 8}},
        {100, 100, kNoResize, kNoResize, {100, 80, 300, 200}, {100, 80, 300, 200}},
        {0, 100, 500, kAboveIcons, {0, 80, 500, 520}, {0, 80, 500, 520}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.x1);
        CHECK(PlaceOnOneMonitor(screen, row.x1, row.y1, row.x2, row.y2, current, 600) == row.one);
        CHECK(PlaceAcrossMonitors(screen, row.x1, row.y1, row.x2, row.y2, current, 600) == row.several);
    }
}

TEST_CASE("arrangement layouts") {
    const ArrangeArea area{1200, 960, 0, 0, 20};
    using Rects = std::vector<RECT>;
    CHECK(
        ArrangeLayout(Arrangement::Tile, 5, area) ==
        Rects{{0, 0, 608, 480}, {0, 480, 608, 960}, {608, 0, 1200, 320}, {608, 320, 1200, 640}, {608, 640, 1200, 960}});
    CHECK(ArrangeLayout(Arrangement::Tile, 4, area) ==
          Rects{{0, 0, 608, 480}, {608, 0, 1200, 480}, {0, 480, 608, 960}, {608, 480, 1200, 960}});
    CHECK(ArrangeLayout(Arrangement::Rows, 4, area) ==
          Rects{{0, 0, 1200, 240}, {0, 240, 1200, 480}, {0, 480, 1200, 720}, {0, 720, 1200, 960}});
    CHECK(ArrangeLayout(Arrangement::Columns, 3, area) ==
          Rects{{0, 0, 408, 960}, {408, 0, 808, 960}, {808, 0, 1200, 960}});
    CHECK(ArrangeLayout(Arrangement::Columns, 1, area) == Rects{{0, 0, 1200, 960}});
    // 12 windows: three columns of four.
    const Rects twelve = ArrangeLayout(Arrangement::Rows, 12, area);
    REQUIRE(twelve.size() == 12);
    CHECK(twelve[4] == RECT{408, 0, 808, 240});
    CHECK(twelve[11] == RECT{808, 720, 1200, 960});
    // Stacked: the first lowest and leftmost, each next a caption higher and further right.
    CHECK(ArrangeLayout(Arrangement::Stack, 3, area) ==
          Rects{{8, 40, 1160, 960}, {24, 20, 1180, 940}, {48, 0, 1200, 920}});
}

TEST_CASE("WinArrange lays out the arrangeable windows") {
    QuickHost host;
    const TestWindow first("Arranged first");
    const TestWindow second("Arranged second");
    const TestWindow popup("Not arranged", WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
    CHECK(host.Output("Echo(WinArrange('R'))") == "1");
    RECT a{}, b{}, work{};
    GetWindowRect(first.handle, &a);
    GetWindowRect(second.handle, &b);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int height = work.bottom - work.top;
    // The newest window is first in the Z order and gets the top row.
    CHECK(b == RECT{0, 0, work.right - work.left, height / 2});
    CHECK(a == RECT{0, height / 2, work.right - work.left, height});
}

}  // namespace
}  // namespace tav::test
