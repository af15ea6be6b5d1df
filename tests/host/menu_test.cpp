// Menu files through the four menu exports, as a host uses them: build the menus, choose an item, show the help of
// the entry under the mouse, and turn key messages into commands.
#include "tests/support/test_host.h"

#include "engine/variables.h"

namespace tav::test {
namespace {

constexpr int32_t kFirst = 101;

struct Menus {
    TestHost host;
    MenuFileRecord file{};
    HotKeyTable keys{};
    HMENU menu = nullptr;

    // Loads `text`, written to "menu.mnu", into a new popup menu.
    explicit Menus(std::string_view text, intptr_t target = kNewPopupMenu, int32_t highest = 999) {
        WriteTestFile("menu.mnu", text);
        strcpy(file.path, "menu.mnu");
        menu = LoadStandardMenu(host.state(), nullptr, kFirst, highest, &file, "Menus", &keys, target);
    }

    std::string Choose(int32_t id, bool startup = false) {
        const HGLOBAL block = ParseStandardMenu(host.state(), nullptr, id, startup, kFirst, 0, &file, "Menus");
        if (block == INVALID_HANDLE_VALUE) return "<changed>";
        if (!block) return "<none>";
        std::string code(static_cast<const char*>(GlobalLock(block)));
        GlobalUnlock(block);
        GlobalFree(block);
        return code;
    }

    std::pair<int32_t, std::string> Help(uint32_t item, uint32_t flags, HMENU in = nullptr, int32_t size = 100) {
        char text[100] = "?";
        const int32_t answer = MenuSelectProcessing(host.state(), nullptr, MAKELONG(item, flags), in ? in : menu,
                                                    kFirst, file.lastCommandId, text, size, &file, 1);
        return {answer, text};
    }

    std::optional<std::string> Variable(const std::string& name) { return GetVarText(host.context(), name); }
};

std::string EntryText(HMENU menu, UINT position) {
    char text[100] = "";
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

const char kFile[] =
    "\tstartup = 1\r\n"
    "; a comment\r\n"
    "File\r\n"
    " Open\\^O;Opens a file\r\n"
    "\tx = 1\r\n"
    "\ty = 2\r\n"
    " _Run\\!{F5};^\r\n"
    "\tRun(\"notepad\")\r\n"
    " Third\\^1\r\n"
    "    four blanks are code\r\n"
    "Deep;Four levels\r\n"
    " Two\r\n"
    "  Three\r\n"
    "   Four\r\n"
    "\tdeep = 4\r\n"
    "@Hidden\\^H\r\n"
    "\thidden = 1\r\n";

TEST_CASE("a menu file builds popups, items, hot keys and help") {
    Menus menus(kFile);
    REQUIRE(menus.menu);
    CHECK(menus.file.lastCommandId == 105);
    CHECK(std::string(menus.file.path).ends_with("\\menu.mnu"));
    CHECK(menus.file.dosDate != 0);

    REQUIRE(GetMenuItemCount(menus.menu) == 2);  // the hidden item has no entry
    CHECK(EntryText(menus.menu, 0) == "File");
    const HMENU file = GetSubMenu(menus.menu, 0);
    REQUIRE(GetMenuItemCount(file) == 4);  // with the separator before Run
    CHECK(EntryText(file, 0) == "Open\tCtrl+O");
    CHECK(GetMenuItemID(file, 0) == 101);
    CHECK((GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR) != 0);
    CHECK(EntryText(file, 2) == "Run\tAlt+F5");
    CHECK(GetMenuItemID(file, 2) == 102);
    CHECK(GetMenuItemID(file, 3) == 103);

    // The deepest item is added before its three popups.
    HMENU deep = GetSubMenu(menus.menu, 1);
    for (const char* name : {"Two", "Three", "Four"}) {
        REQUIRE(deep);
        CHECK(EntryText(deep, 0) == name);
        deep = GetSubMenu(deep, 0) ? GetSubMenu(deep, 0) : deep;
    }
    CHECK(GetMenuItemID(deep, 0) == 104);

    REQUIRE(menus.keys.count == 4);
    const std::pair<uint16_t, uint16_t> expected[] = {{0x404F, 101}, {0x3074, 102}, {0x5031, 103}, {0x4048, 105}};
    for (int i = 0; i < 4; ++i) {
        CHECK(menus.keys.entries[i].key == expected[i].first);
        CHECK(menus.keys.entries[i].commandId == expected[i].second);
    }

    CHECK(menus.Variable("%MA101") == "Opens a file");
    CHECK(menus.Variable("%MA102") == "\tRun(\"notepad\") ");  // "^": the first code line as it stands
    CHECK(menus.Variable("%MA103") == std::nullopt);
    const uint32_t deepWord = LOWORD(reinterpret_cast<uintptr_t>(GetSubMenu(menus.menu, 1)));
    CHECK(menus.Variable("%PA" + std::to_string(deepWord)) == "Four levels");
}

TEST_CASE("a menu file in UTF-16 is read as text") {
    std::string wide = "\xFF\xFE";
    for (const char c : std::string_view("Top\r\n Item\\^I\r\n\tx = 1\r\n")) wide += std::string{c, '\0'};
    Menus menus(wide);
    REQUIRE(GetMenuItemCount(menus.menu) == 1);
    CHECK(EntryText(GetSubMenu(menus.menu, 0), 0) == "Item\tCtrl+I");
    CHECK(menus.Choose(kFirst) == "\tx = 1 \n");
}

TEST_CASE("a menu file includes others from its own folder") {
    CreateDirectoryA("menus", nullptr);
    WriteTestFile("menus\\items.mnu", " Included\r\n\tx = 1\r\n");
    WriteTestFile("menus\\main.mnu", "Top\r\n#include items.mnu\r\n Own\r\n\ty = 2\r\n");
    Menus menus("");
    strcpy(menus.file.path, "menus\\main.mnu");
    menus.menu =
        LoadStandardMenu(menus.host.state(), nullptr, kFirst, 999, &menus.file, "Menus", &menus.keys, kNewPopupMenu);
    REQUIRE(menus.menu);
    const HMENU top = GetSubMenu(menus.menu, 0);
    REQUIRE(GetMenuItemCount(top) == 2);
    CHECK(EntryText(top, 0) == "Included");
    CHECK(EntryText(top, 1) == "Own");
    CHECK(menus.Choose(kFirst + 1) == "\ty = 2 \n");
}

TEST_CASE("choosing an item gives its code, up to the next title") {
    Menus menus(kFile);
    CHECK(menus.Choose(101) == "\tx = 1 \n\ty = 2 \n");
    CHECK(menus.Choose(103) == "    four blanks are code \n");
    CHECK(menus.Choose(104) == "\tdeep = 4 \n");
    CHECK(menus.Choose(105) == "\thidden = 1 \n");
    CHECK(menus.Choose(0, true) == "\tstartup = 1 \n; a comment \n");
    CHECK(menus.host.LastBox() == ScriptHost::Box{});

    CHECK(menus.Choose(106) == "<none>");
    CHECK(menus.host.LastBox().caption == "Menu file ended unexpectedly, or menu is invalid.");
}

TEST_CASE("a file that starts with a title has no start-up code, and no box says so") {
    Menus menus("Only\r\n\tx = 1\r\n");
    CHECK(menus.Choose(0, true) == "<none>");
    CHECK(menus.host.LastBox() == ScriptHost::Box{});
}

TEST_CASE("a file changed since loading asks the host to load it again") {
    Menus menus(kFile);
    FILETIME later;
    {
        const HANDLE file = CreateFileA("menu.mnu", FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        GetFileTime(file, nullptr, nullptr, &later);
        ULARGE_INTEGER time{.LowPart = later.dwLowDateTime, .HighPart = later.dwHighDateTime};
        time.QuadPart += 10'000'000ull * 60;
        later = {time.LowPart, time.HighPart};
        SetFileTime(file, nullptr, nullptr, &later);
        CloseHandle(file);
    }
    CHECK(menus.Choose(101) == "<changed>");
    CHECK(menus.host.LastBox().text.starts_with("TAV Processor menu(s) will be reloaded\n"));
}

TEST_CASE("a line out of place stops the building, and two boxes name it") {
    struct Row {
        const char* text;
        const char* message;
        const char* line;
        int entries;
    };
    const Row rows[] = {
        {" Sub\r\n", "Need First level menu title.  Not found.", " Sub ", 0},
        {"Top\r\n\tx = 1\r\n Sub\r\n\ty = 1\r\n", "Need batch code or top level menu title. Not found.", " Sub ", 0},
        {"Top\r\n  Deep\r\n", "Need batch code or second level menu title. Not found.", "  Deep ", 0},
        {"A\r\n\tx = 1\r\nTop\r\n Sub\r\n\tx = 1\r\n   Deep\r\n",
         "Need batch code or 1st or 2nd level menu title. Not found.", "   Deep ", 1},
    };
    for (const Row& row : rows) {
        CAPTURE(row.text);
        Menus menus(row.text);
        REQUIRE(menus.menu);
        CHECK(GetMenuItemCount(menus.menu) == row.entries);
        CHECK(menus.host.LastBox() ==
              ScriptHost::Box{"Unexpected menu line.  Check for proper indentation.", row.line});
        CHECK(menus.Choose(kFirst) == "<none>");
    }
}

TEST_CASE("items beyond the highest command id are refused") {
    Menus menus("A\r\n\tx = 1\r\nB\r\n\tx = 2\r\nC\r\n\tx = 3\r\n", kNewPopupMenu, 102);
    CHECK(GetMenuItemCount(menus.menu) == 2);
    CHECK(menus.file.lastCommandId == 102);
    CHECK(menus.host.LastBox().text == "\tx = 3 ");  // C is added when the file ends
}

TEST_CASE("a menu bar takes no tab before a top entry's hot key, and every column mark") {
    Menus menus("|Top\\^T\r\n\tx = 1\r\nFile\r\n |Sub\\+{del}\r\n\tx = 2\r\n", kNewMenuBar);
    REQUIRE(GetMenuItemCount(menus.menu) == 2);
    CHECK(EntryText(menus.menu, 0) == "TopCtrl+T");
    CHECK((GetMenuState(menus.menu, 0, MF_BYPOSITION) & MF_MENUBARBREAK) != 0);
    const HMENU file = GetSubMenu(menus.menu, 1);
    CHECK(EntryText(file, 0) == "Sub\tShift+del");
    CHECK((GetMenuState(file, 0, MF_BYPOSITION) & MF_MENUBARBREAK) != 0);
    CHECK(menus.keys.entries[1].key == 0x902E);
}

TEST_CASE("a hot key without braces is the one character after the marks") {
    Menus menus("File\r\n Save\\^S x\r\n\tx = 1\r\n");
    CHECK(EntryText(GetSubMenu(menus.menu, 0), 0) == "Save\tCtrl+S");
    REQUIRE(menus.keys.count == 1);
    CHECK(menus.keys.entries[0].key == 0x4053);
}

TEST_CASE("the 101st hot key is not kept, but its entry is made") {
    std::string text = "Keys\r\n";
    for (int i = 0; i < 101; ++i) text += " Item" + std::to_string(i) + "\\^" + char('A' + i % 26) + "\r\n\tx = 1\r\n";
    Menus menus(text);
    CHECK(menus.keys.count == 100);
    CHECK(GetMenuItemCount(GetSubMenu(menus.menu, 0)) == 101);
}

TEST_CASE("a second set keeps the help of the first") {
    Menus menus("A;first\r\n\tx = 1\r\n");
    CHECK(menus.Variable("%MA101") == "first");
    MenuFileRecord second{};
    strcpy(second.path, "second.mnu");
    second.setNumber = 1;
    WriteTestFile("second.mnu", "B;second\r\n\tx = 1\r\n");
    menus.keys.count = 7;
    REQUIRE(LoadStandardMenu(menus.host.state(), nullptr, 201, 299, &second, "Menus", &menus.keys, kNewPopupMenu));
    CHECK(menus.keys.count == 7);  // only set 0 starts the hot keys afresh
    CHECK(menus.Variable("%MA101") == "first");
    CHECK(menus.Variable("%MB201") == "second");
}

TEST_CASE("the status help of the entry under the mouse") {
    Menus menus(kFile);
    const HMENU file = GetSubMenu(menus.menu, 0);
    const uint32_t fileWord = LOWORD(reinterpret_cast<uintptr_t>(file));
    const uint32_t deepWord = LOWORD(reinterpret_cast<uintptr_t>(GetSubMenu(menus.menu, 1)));
    using Answer = std::pair<int32_t, std::string>;
    CHECK(menus.Help(101, 0) == Answer{kMenuHelpFound, "Opens a file"});
    CHECK(menus.Help(103, 0) == Answer{kMenuHelpFound, "\"Third\" menu item"});
    CHECK(menus.Help(deepWord, MF_POPUP) == Answer{kMenuHelpFound, "Four levels"});
    CHECK(menus.Help(fileWord, MF_POPUP, file) == Answer{kMenuHelpPopupPath, ""});  // not found from itself
    CHECK(menus.Help(0, MF_POPUP, file).first == kMenuHelpPopupPath);
    CHECK(menus.Help(999, 0) == Answer{kMenuHelpOtherItemPath, " menu item"});
    CHECK(menus.Help(0, MF_SEPARATOR) == Answer{kMenuHelpSeparator, ""});
    CHECK(menus.Help(0, 0xFFFF) == Answer{kMenuClosed, ""});
    CHECK(menus.Help(SC_SIZE, MF_SYSMENU) == Answer{kMenuHelpFound, "Resize window on screen"});
    CHECK(menus.Help(SC_CLOSE, MF_SYSMENU) == Answer{kMenuHelpFound, "Close down application"});
    CHECK(menus.Help(SC_NEXTWINDOW, MF_SYSMENU) == Answer{kMenuHelpFound, "Switch to next window"});
    CHECK(menus.Help(SC_TASKLIST, MF_SYSMENU) == Answer{kMenuHelpFound, "Switch to another application"});
    CHECK(menus.Help(0xF0A0, MF_SYSMENU).first == kMenuHelpSystemPath);       // no system command of that number
    CHECK(menus.Help(101, 0, nullptr, 5) == Answer{kMenuHelpFound, "Open"});  // within the output's size
}

TEST_CASE("the path of a popup is found by its handle below the menu") {
    Menus menus("&File\r\n Open\r\n\tx = 1\r\n");
    const HMENU file = GetSubMenu(menus.menu, 0);
    const uint32_t fileWord = LOWORD(reinterpret_cast<uintptr_t>(file));
    char text[100] = "";
    CHECK(MenuSelectProcessing(menus.host.state(), nullptr, MAKELONG(fileWord, MF_POPUP), file, kFirst, 101, text,
                               sizeof text, &menus.file, 0) == kMenuHelpPopupPath);
    CHECK(std::string(text) == "");  // no window, so no menu to search
    CHECK(MenuSelectProcessing(menus.host.state(), nullptr, MAKELONG(fileWord, MF_POPUP), file, kFirst, 101, text,
                               sizeof text, &menus.file, 1) == kMenuHelpPopupPath);
    CHECK(std::string(text) == "");  // a popup is not below itself
    const HWND window = CreateWindowA("STATIC", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, menus.menu, nullptr, nullptr);
    CHECK(MenuSelectProcessing(menus.host.state(), window, MAKELONG(fileWord, MF_POPUP), file, kFirst, 101, text,
                               sizeof text, &menus.file, 0) == kMenuHelpPopupPath);
    CHECK(std::string(text) == "\"File\" popup menu");  // found in the window's menu, without its "&"
    SetMenu(window, nullptr);
    DestroyWindow(window);
}

TEST_CASE("a key message turns into the command of its hot key") {
    Menus menus(kFile);
    menus.host.context().options.windowActionPause = 0;
    const HWND window = CreateWindowA("STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    BYTE keys[256] = {};
    const auto hold = [&](std::initializer_list<int> down) {
        memset(keys, 0, sizeof keys);
        for (const int key : down) keys[key] = 0x80;
        SetKeyboardState(keys);
    };
    const auto command = [&] {
        MSG message;
        return PeekMessageA(&message, window, WM_COMMAND, WM_COMMAND, PM_REMOVE) ? static_cast<int>(message.wParam) : 0;
    };
    const HGLOBAL state = menus.host.state();

    hold({VK_CONTROL});
    CHECK(HotKeyCheck(state, window, WM_KEYDOWN, VK_CONTROL, &menus.keys) == 0);  // Ctrl alone
    CHECK(HotKeyCheck(state, window, WM_CHAR, 'O' - 0x40, &menus.keys) == 1);     // typed as code 15
    CHECK(command() == 101);
    CHECK(HotKeyCheck(state, window, WM_KEYDOWN, '1', &menus.keys) == 1);
    CHECK(command() == 103);
    CHECK(HotKeyCheck(state, window, WM_CHAR, 'h' - 0x60, &menus.keys) == 1);  // the hidden item's key
    CHECK(command() == 105);

    hold({VK_MENU});
    CHECK(HotKeyCheck(state, window, WM_KEYDOWN, VK_F5, &menus.keys) == 1);
    CHECK(command() == 102);

    hold({});
    CHECK(HotKeyCheck(state, window, WM_CHAR, 'o', &menus.keys) == 0);
    CHECK(command() == 0);

    // A disabled window is not told, but the key is still a hot key.
    EnableWindow(window, FALSE);
    hold({VK_CONTROL});
    CHECK(HotKeyCheck(state, window, WM_CHAR, 'O' - 0x40, &menus.keys) == 1);
    CHECK(command() == 0);
    hold({});
    DestroyWindow(window);
}

}  // namespace
}  // namespace tav::test
