// The standard boxes, opened for real and answered from a timer as a user would answer them.
#include "tests/dialogs/box_steps.h"

namespace tav::test {
namespace {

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

    // The wide and the narrow names are used up apart.
    Seen wide, narrow, again;
    Answered(host,
             "ButtonNames('&Go', '&Stop')\nAskItemList('t', 'a', '', 0, 2)\nItemSelect('t', 'a', '')\n"
             "AskItemList('t', 'a', '', 0, 2)",
             {looking(wide), looking(narrow), looking(again)});
    CHECK(wide.ok == "&Go");
    CHECK(wide.cancel == "&Stop");
    CHECK(narrow.ok == "&Go");
    CHECK(again.ok == "&Ok");
}

TEST_CASE("the text box edits several lines, wrapped or not") {
    TestHost host;
    Seen seen;
    DWORD start = 1, end = 0;
    const Step atEnd = [&](HWND box) {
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
    // A key goes where the focus is.
    const Step key = [](HWND) { PostMessageW(GetFocus(), WM_KEYDOWN, 'X', 0); };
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
