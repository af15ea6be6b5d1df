// The standard boxes, opened for real and answered from a timer as a user would answer them.
#include "tests/support/box_driver.h"
#include "tests/support/test_host.h"

#include <map>

namespace tav::test {
namespace {

constexpr int kList = 101;
constexpr int kPrompt = 11;
constexpr int kEdit = 12;

std::vector<std::string> ListItems(HWND box) {
    const HWND list = GetDlgItem(box, kList);
    std::vector<std::string> items;
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::string item(static_cast<size_t>(SendMessageA(list, LB_GETTEXTLEN, i, 0)), '\0');
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        items.push_back(item);
    }
    return items;
}

// Chooses the items as a user's clicks would, then presses OK.
BoxStep Choosing(std::vector<int> chosen, std::vector<std::string>* shown = nullptr) {
    return [=](HWND box) {
        if (shown) *shown = ListItems(box);
        const HWND list = GetDlgItem(box, kList);
        const bool several = GetWindowLongW(list, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
        for (const int index : chosen)
            SendMessageW(list, several ? LB_SETSEL : LB_SETCURSEL, several ? TRUE : index, several ? index : 0);
        Press(box, IDOK);
    };
}

struct Seen {
    std::string title, prompt, edit, ok, cancel;
    LONG editStyle = 0;
};

BoxStep Looking(Seen& seen, BoxStep then) {
    return [&seen, then](HWND box) {
        seen = {WindowText(box),     ItemText(box, kPrompt),  ItemText(box, kEdit),
                ItemText(box, IDOK), ItemText(box, IDCANCEL), GetWindowLongW(GetDlgItem(box, kEdit), GWL_STYLE)};
        then(box);
    };
}

std::string Answered(TestHost& host, const std::string& script, std::vector<BoxStep> steps) {
    const BoxDriver driver(std::move(steps));
    return host.Output(script);
}

// Whether the box, answered by Cancel, took the script to its label for the user's Cancel.
bool Cancels(TestHost& host, const std::string& statement) {
    return Answered(host, statement + "\nEcho('on')\nexit\n:CANCEL\nEcho('cancelled')", {Pressing(IDCANCEL)}) ==
           "cancelled";
}

TEST_CASE("Pause and AskYesNo answer by the button pressed") {
    TestHost host;
    CHECK(Answered(host, "Echo(Pause('t', 'go on?'))", {Pressing(IDOK)}) == "1");
    CHECK(Cancels(host, "Pause('t', 'go on?')"));
    CHECK(Answered(host, "Echo(AskYesNo('t', 'sure?'))", {Pressing(IDYES)}) == "1");
    CHECK(Answered(host, "Echo(AskYesNo('t', 'sure?'))", {Pressing(IDNO)}) == "0");
    CHECK(Cancels(host, "AskYesNo('t', 'sure?')"));
}

TEST_CASE("the line box hands the entry back in four formats") {
    TestHost host;
    Seen seen;
    CHECK(Answered(host, "Echo(AskLine('Title', 'Prompt', 'default'))", {Looking(seen, Typing(kEdit, L"typed"))}) ==
          "typed");
    CHECK(seen.title == "Title");
    CHECK(seen.prompt == "Prompt");
    CHECK(seen.edit == "default");
    // The low byte of each UTF-16 unit comes first, in either twin.
    CHECK(Answered(host, "Echo(AskLine('t', 'p', '', 2))", {Typing(kEdit, L"AB")}) == "41004200");
    CHECK(Answered(host, "Echo(AskLine('t', 'p', '', 3))", {Typing(kEdit, L"A\u20ac")}) == "4100AC20");
    CHECK(Answered(host, "x = AskLine('t', 'p', '', 1)\nEcho(VarType(x))", {Typing(kEdit, L"w")}) == "128");
    CHECK(Cancels(host, "AskLine('t', 'p', 'd')"));
    // A long entry is taken whole.
    CHECK(Answered(host, "Echo(StrLen(AskLine('t', 'p', '', 3)))", {Typing(kEdit, std::wstring(1000, L'x'))}) ==
          "4000");
}

TEST_CASE("the password box starts empty and hides what is typed") {
    TestHost host;
    Seen seen;
    CHECK(Answered(host, "x = AskPassword('Secret', 'Code?')\nEcho(x)\nEcho(VarType(x))",
                   {Looking(seen, Typing(kEdit, L"pass"))}) == "pass|128");
    CHECK(seen.edit.empty());
    CHECK((seen.editStyle & ES_PASSWORD));
    CHECK(seen.prompt == "Code?");
}

TEST_CASE("ButtonNames renames the buttons of the next box of each width only") {
    TestHost host;
    Seen first, message, second;
    const auto looking = [](Seen& seen) {
        return [&seen](HWND box) {
            seen.ok = ItemText(box, IDOK);
            seen.cancel = ItemText(box, IDCANCEL);
            Press(box, IDOK);
        };
    };
    Answered(host, "ButtonNames('&Yes please', '')\nMessage('t', 'm')\nAskLine('t', 'p', 'd')\nAskLine('t', 'p', 'd')",
             {looking(message), looking(first), looking(second)});
    CHECK(message.ok == "OK");
    CHECK(first.ok == "&Yes please");
    CHECK(first.cancel == "&Cancel");
    CHECK(second.ok == "&Ok");
}

TEST_CASE("the item-list box shows the items in order, or sorted, and hands back the chosen ones") {
    TestHost host;
    std::vector<std::string> shown;
    CHECK(Answered(host, "Echo(AskItemList('t', 'b|a||c|', '|', @unsorted, @single))", {Choosing({1}, &shown)}) == "a");
    CHECK(shown == std::vector<std::string>{"b", "a", "", "c"});
    CHECK(Answered(host, "Echo(AskItemList('t', 'b|a|c', '|', @sorted, @multiple))", {Choosing({0, 2}, &shown)}) ==
          "a|c");
    CHECK(shown == std::vector<std::string>{"a", "b", "c"});
    CHECK(Answered(host, "Echo(AskItemList('t', 'b%@tab%a', '', @sorted, @extended))", {Choosing({0, 1})}) == "a\tb");
    CHECK(Answered(host, "Echo(StrLen(AskItemList('t', 'x', '', 0, @multiple)))", {Choosing({})}) == "0");
    CHECK(Answered(host, "Echo(ItemSelect('t', 'b a', ' '))", {Choosing({0}, &shown)}) == "a");
    CHECK(Answered(host, "Echo(TextSelect('t', 'b a', ' '))", {Choosing({0}, &shown)}) == "b");
    CHECK(Cancels(host, "AskItemList('t', 'x', '', 0, 2)"));

    // An item too long for the box ends the list.
    Answered(host, "AskItemList('t', 'x|' : StrFill('y', 3000) : '|z', '|', 0, 2)", {Choosing({}, &shown)});
    CHECK(shown == std::vector<std::string>{"x", std::string(2047, 'y')});
}

TEST_CASE("with require-selection OK waits for a choice") {
    TestHost host;
    bool enabledAtFirst = true, enabledAfter = false;
    const BoxStep step = [&](HWND box) {
        enabledAtFirst = IsWindowEnabled(GetDlgItem(box, IDOK));
        SendDlgItemMessageW(box, kList, LB_SETSEL, TRUE, 1);
        SendMessageW(box, WM_COMMAND, MAKEWPARAM(kList, LBN_SELCHANGE), 0);
        enabledAfter = IsWindowEnabled(GetDlgItem(box, IDOK));
        Press(box, IDOK);
    };
    CHECK(Answered(host, "Echo(AskItemList('t', 'a|b', '|', 0, @multiple, 1))", {step}) == "b");
    CHECK_FALSE(enabledAtFirst);
    CHECK(enabledAfter);
}

TEST_CASE("the file box lists a file's lines") {
    TestHost host;
    std::vector<std::string> shown;
    const auto lines = [&](const std::string& script) {
        Answered(host, script, {Choosing({}, &shown)});
        return shown;
    };
    using Lines = std::vector<std::string>;
    CHECK(lines("AskFileText('t', 'missing.txt', 0, 2)") == Lines{"Error opening/finding file:", ""});
    WriteTestFile("lines.txt", "x\r\n\r\nyyyyyyyyyy\n");
    CHECK(lines("TextBox('t', 'lines.txt')") == Lines{"x", "", "yyyyyyyyyy"});
    CHECK(lines("TextBoxSort('t', 'lines.txt')") == Lines{"", "x", "yyyyyyyyyy"});
    // UTF-16 in either byte order, without its mark.
    WriteTestFile("little.txt", std::string("\xFF\xFE"
                                            "a\0\r\0\n\0b\0",
                                            10));
    CHECK(lines("AskFileText('t', 'little.txt', 0, 2)") == Lines{"a", "b"});
    WriteTestFile("big.txt", std::string("\xFE\xFF\0a\0\r\0\n\0b", 10));
    CHECK(lines("AskFileText('t', 'big.txt', 0, 2)") == Lines{"a", "b"});
    CHECK(Answered(host, "Echo(AskFileText('t', 'lines.txt', 0, @multiple))", {Choosing({0, 2})}) == "x\tyyyyyyyyyy");
    // A line buffer of N characters holds lines of N - 3.
    CHECK(lines("IntControl(65, 10, 0, 0, 0)\nAskFileText('t', 'lines.txt', 0, 2)") == Lines{"x", "", "yyyyyyy"});
    CHECK(lines("IntControl(65, 2, 0, 0, 0)\nAskFileText('t', 'lines.txt', 0, 2)") == Lines{"", "", ""});
}

TEST_CASE("IntControl 63 places the next list box, and only that one") {
    TestHost host;
    std::vector<RECT> frames;
    const BoxStep step = [&](HWND box) {
        RECT frame{};
        GetWindowRect(box, &frame);
        frames.push_back(frame);
        Press(box, IDOK);
    };
    Answered(host,
             "IntControl(63, 100, 200, 600, 700)\nAskItemList('t', 'a', '', 0, 2)\nAskItemList('t', 'a', '', 0, 2)",
             {step, step});
    REQUIRE(frames.size() == 2);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    CHECK(frames[0].left == MulDiv(100, width, 1000));
    CHECK(frames[0].top == MulDiv(200, height, 1000));
    CHECK(frames[0].right == MulDiv(600, width, 1000));
    CHECK(frames[0].bottom == MulDiv(700, height, 1000));
    // The second is centred again.
    CHECK(frames[1].left == (width - (frames[1].right - frames[1].left)) / 2);
}

TEST_CASE("the text box edits several lines, wrapped or not") {
    TestHost host;
    Seen seen;
    DWORD start = 1, end = 0;
    const BoxStep atEnd = [&](HWND box) {
        SendDlgItemMessageW(box, kEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        Press(box, IDOK);
    };
    CHECK(Answered(host, "x = AskTextBox('t', 'p', 'one%@crlf%two', 3, 0)\nEcho(x)\nEcho(VarType(x))",
                   {Looking(seen, atEnd)}) == "one\r\ntwo|128");
    CHECK((seen.editStyle & WS_HSCROLL));
    CHECK(start == 8);
    CHECK(end == 8);
    CHECK(Answered(host, "Echo(AskTextBox('t', 'p', '', 0, 99))", {Looking(seen, Typing(kEdit, L"new\r\ntext"))}) ==
          "new\r\ntext");
    CHECK_FALSE((seen.editStyle & WS_HSCROLL));
    CHECK(Cancels(host, "AskTextBox('t', 'p', '', 0, 0)"));
}

TEST_CASE("Display closes on a key, or when its time has run out") {
    TestHost host;
    const BoxStep key = [](HWND box) { PostMessageW(box, WM_CHAR, 'x', 0); };
    CHECK(Answered(host, "Echo(Display(30, 'Title', 'Text'))", {key}) == "1");
    CHECK(Answered(host, "Echo(Display(30, 'Title', 'Text'))", {Pressing(IDOK)}) == "1");
    // Hidden for a second: no box is found to press.
    const DWORD begun = GetTickCount();
    CHECK(Answered(host, "Echo(Display(-1, 'Title', 'Text'))", {key}) == "0");
    CHECK(GetTickCount() - begun >= 900);
}

TEST_CASE("AskColor hands back the colour chosen and keeps the custom colours under its name") {
    TestHost host;
    const char* key = "Software\\Brenlow Paneworks\\tavtest\\AskColor";
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
    HKEY created = nullptr;
    REQUIRE(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr) == 0);
    // Not 64 bytes: ignored.
    const std::vector<BYTE> shortValue(60, 0);
    RegSetValueExA(created, "CustomColors", 0, REG_BINARY, shortValue.data(), 60);
    RegCloseKey(created);

    CHECK(Answered(host, "Echo(AskColor('#00ff80', 'tavtest', 1))", {Pressing(IDOK)}) == "0|255|128");
    CHECK(Answered(host, "Echo(AskColor('', '', 0))", {Pressing(IDOK)}) == "#808080");
    CHECK(Cancels(host, "AskColor('', '', 0)"));

    std::array<COLORREF, 16> stored{};
    DWORD size = sizeof stored, type = 0;
    CHECK(RegGetValueA(HKEY_CURRENT_USER, key, "CustomColors", RRF_RT_ANY, &type, stored.data(), &size) == 0);
    CHECK(type == REG_BINARY);
    CHECK(size == 64);
    CHECK(std::ranges::all_of(stored, [](COLORREF c) { return c == RGB(255, 255, 255); }));
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
}

TEST_CASE("AskFont describes the font chosen and remembers it under its name") {
    TestHost host;
    const char* key = "Software\\Brenlow Paneworks\\tavtest\\AskFont";
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
    const std::string answer = Answered(host, "Echo(AskFont(0, 0, 'tavtest', 0))", {Pressing(IDOK)});
    const auto fields = [](const std::string& text, char delimiter) {
        std::vector<std::string> parts(1);
        for (const char c : text) {
            if (c == delimiter) {
                parts.emplace_back();
            } else {
                parts.back().push_back(c);
            }
        }
        return parts;
    };
    const auto parts = fields(answer, '\t');
    REQUIRE(parts.size() == 4);
    CHECK(fields(parts[0], '|').size() == 14);
    CHECK(parts[2].size() == 7);
    CHECK(parts[2][0] == '#');
    LOGFONTA stored{};
    DWORD size = sizeof stored;
    CHECK(RegGetValueA(HKEY_CURRENT_USER, key, "LogFont", RRF_RT_REG_BINARY, nullptr, &stored, &size) == 0);
    CHECK(size == 60);
    CHECK(fields(parts[0], '|')[13] == stored.lfFaceName);
    CHECK(Cancels(host, "AskFont(0, 0, '', 0)"));
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
}

}  // namespace
}  // namespace tav::test
