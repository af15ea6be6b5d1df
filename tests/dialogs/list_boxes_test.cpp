// The item-list boxes, opened for real and answered from a timer as a user would answer them.
#include "tests/dialogs/box_steps.h"

namespace tav::test {
namespace {

// Choosing takes zero-based positions as the box displays them, and it fills shown with the items
// it found there. Of 'b|a||c|' the empty item between the two delimiters is kept, while the
// trailing delimiter adds no fifth item, so position 1 is "a".
TEST_CASE("the item-list box shows the items in order, or sorted, and hands back the chosen ones") {
    TestHost host;
    std::vector<std::string> shown;
    CHECK(Answered(host, "Echo(AskItemList('t', 'b|a||c|', '|', @unsorted, @single))", {Choosing({1}, &shown)}) == "a");
    CHECK(shown == std::vector<std::string>{"b", "a", "", "c"});
    // Positions count after sorting: 'b|a|c' is shown as a, b, c, so 0 and 2 are a and c. Several
    // choices come back joined by the delimiter the script passed.
    CHECK(Answered(host, "Echo(AskItemList('t', 'b|a|c', '|', @sorted, @multiple))", {Choosing({0, 2}, &shown)}) ==
          "a|c");
    CHECK(shown == std::vector<std::string>{"a", "b", "c"});
    // An empty delimiter means tab, both for splitting the items and for joining the answer.
    CHECK(Answered(host, "Echo(AskItemList('t', 'b%@tab%a', '', @sorted, @extended))", {Choosing({0, 1})}) == "a\tb");
    // OK with nothing chosen is a valid answer, an empty string, unless the script requires a
    // selection.
    CHECK(Answered(host, "Echo(StrLen(AskItemList('t', 'x', '', 0, @multiple)))", {Choosing({})}) == "0");
    // The same two items tell the older calls apart: ItemSelect sorts, so position 0 is "a", while
    // TextSelect keeps the given order, so it is "b".
    CHECK(Answered(host, "Echo(ItemSelect('t', 'b a', ' '))", {Choosing({0}, &shown)}) == "a");
    CHECK(Answered(host, "Echo(TextSelect('t', 'b a', ' '))", {Choosing({0}, &shown)}) == "b");
    CHECK(Cancels(host, "AskItemList('t', 'x', '', 0, 2)"));

    // An item too long for the box ends the list.
    Answered(host, "AskItemList('t', 'x|' : StrFill('y', 3000) : '|z', '|', 0, 2)", {Choosing({}, &shown)});
    // Of the 3000 characters 2047 stay, and z, which follows the long item, is not listed at all.
    CHECK(shown == std::vector<std::string>{"x", std::string(2047, 'y')});
}

TEST_CASE("with require-selection OK waits for a choice") {
    TestHost host;
    // Both start at the opposite of what is expected, so a step that never ran fails the checks
    // below.
    bool enabledAtFirst = true, enabledAfter = false;
    const Step step = [&](HWND box) {
        enabledAtFirst = IsWindowEnabled(GetDlgItem(box, IDOK));
        // LB_SETSEL works only on multiple-selection lists, hence @multiple in the script. A
        // selection made by message sends the parent no notification, so the next line delivers
        // LBN_SELCHANGE by hand; without it the box would not learn of the choice.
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
    // Runs a script that opens one box, presses OK with nothing chosen and returns a copy of the
    // items seen. The shared vector is refilled by each call.
    const auto lines = [&](const std::string& script) {
        Answered(host, script, {Choosing({}, &shown)});
        return shown;
    };
    using Lines = std::vector<std::string>;
    // A missing file still opens the box, with the error text as its first item and an empty
    // second one.
    CHECK(lines("AskFileText('t', 'missing.txt', 0, 2)") == Lines{"Error opening/finding file:", ""});
    WriteTestFile("lines.txt", "x\r\n\r\nyyyyyyyyyy\n");
    // An empty line in the middle stays an item, a bare \n ends a line as well as \r\n does, and
    // the final line end adds no empty item.
    CHECK(lines("TextBox('t', 'lines.txt')") == Lines{"x", "", "yyyyyyyyyy"});
    CHECK(lines("TextBoxSort('t', 'lines.txt')") == Lines{"", "x", "yyyyyyyyyy"});
    // UTF-16 in either byte order, without its mark.
    WriteTestFile("little.txt", std::string("\xFF\xFE"
                                            "a\0\r\0\n\0b\0",
                                            10));
    // The length of 10 is given because the text holds zero bytes: two for the mark and two for
    // each of a, \r, \n and b. The literal is split after \xFE since a following a would be read
    // as another hex digit.
    CHECK(lines("AskFileText('t', 'little.txt', 0, 2)") == Lines{"a", "b"});
    WriteTestFile("big.txt", std::string("\xFE\xFF\0a\0\r\0\n\0b", 10));
    CHECK(lines("AskFileText('t', 'big.txt', 0, 2)") == Lines{"a", "b"});
    // Lines chosen from a file are joined by a tab, as there is no delimiter argument.
    CHECK(Answered(host, "Echo(AskFileText('t', 'lines.txt', 0, @multiple))", {Choosing({0, 2})}) == "x\tyyyyyyyyyy");
    // A line buffer of N characters holds lines of N - 3.
    CHECK(lines("IntControl(65, 10, 0, 0, 0)\nAskFileText('t', 'lines.txt', 0, 2)") == Lines{"x", "", "yyyyyyy"});
    // With 2 the rule gives less than nothing, so each line is cut to empty, but all three are
    // still listed.
    CHECK(lines("IntControl(65, 2, 0, 0, 0)\nAskFileText('t', 'lines.txt', 0, 2)") == Lines{"", "", ""});
}

TEST_CASE("IntControl 63 places the next list box, and only that one") {
    TestHost host;
    std::vector<RECT> frames;
    // One step serves both boxes, so frames fills in the order they open.
    const Step step = [&](HWND box) {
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
    // The four numbers are thousandths of the screen, and the last two are the right and bottom
    // edges, not a size. On a screen 1920 wide, 100 and 600 give 192 and 1152.
    CHECK(frames[0].left == MulDiv(100, width, 1000));
    CHECK(frames[0].top == MulDiv(200, height, 1000));
    CHECK(frames[0].right == MulDiv(600, width, 1000));
    CHECK(frames[0].bottom == MulDiv(700, height, 1000));
    // The second is centred again.
    CHECK(frames[1].left == (width - (frames[1].right - frames[1].left)) / 2);
    // Edges further apart than an int can count still give a box.
    CHECK(Answered(host, "IntControl(63, -1600000000, 0, 1600000000, 1000)\nEcho(AskItemList('t', 'a', '', 0, 2))",
                   {Choosing({0})}) == "a");
}

// Gives a control's frame in the box's client coordinates. MapWindowPoints treats the rectangle as
// two points, which is why the count is 2.
RECT ClientRectOf(HWND box, int id) {
    RECT rect{};
    GetWindowRect(GetDlgItem(box, id), &rect);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

struct Layout {
    SIZE client{};
    // All in client coordinates. The list member holds whichever main control Resizing was asked
    // for, which is the edit control for AskTextBox.
    RECT list{}, prompt{}, ok{}, cancel{};
    int itemHeight = 0;
};

// Makes the box larger as a user would drag its frame, and reads where its controls went.
Step Resizing(Layout& layout, int mainControl) {
    // The layout is held by reference and must outlive the step, while the control id is copied
    // because the parameter is gone by the time the step runs.
    return [&layout, mainControl](HWND box) {
        // 640 by 480 is the outer size, so the client area is read afterwards. SetWindowPos sends
        // its size messages before returning, so the controls have moved by then.
        SetWindowPos(box, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
        RECT client{};
        GetClientRect(box, &client);
        layout = {
            {client.right, client.bottom}, ClientRectOf(box, mainControl),
            ClientRectOf(box, kPrompt),    ClientRectOf(box, IDOK),
            ClientRectOf(box, IDCANCEL),   static_cast<int>(SendDlgItemMessageW(box, kList, LB_GETITEMHEIGHT, 0, 0))};
        Press(box, IDOK);
    };
}

// A list box shows whole items only, so it may stop short of the height it was given by less than an item.
void CheckListHeight(const Layout& layout, int height) {
    // With a height of 400 and items of 16, anything from 385 to 400 passes. An item height of 0
    // could never pass both checks.
    CHECK(layout.list.bottom - layout.list.top <= height);
    CHECK(layout.list.bottom - layout.list.top > height - layout.itemHeight);
}

void CheckButtonsCentred(const Layout& layout, int top) {
    CHECK(layout.ok.top == top);
    CHECK(layout.cancel.top == top);
    // Compares the margin left of OK with the one right of Cancel; an odd leftover pixel may fall
    // on either side.
    CHECK(std::abs(layout.ok.left - (layout.client.cx - layout.cancel.right)) <= 1);
}

TEST_CASE("resized boxes keep their controls in place") {
    TestHost host;
    Layout layout;
    Answered(host, "ItemSelect('t', 'a', '')", {Resizing(layout, kList)});
    // Measured once here and used for the two later boxes too, which relies on their buttons
    // having the same height.
    const int button = layout.ok.bottom - layout.ok.top;
    CHECK(layout.list.right - layout.list.left == layout.client.cx - 18);
    // ItemSelect uses fixed pixel distances: in a client area 440 high the list gets up to 370 and
    // the buttons start at 398.
    CheckListHeight(layout, layout.client.cy - 70);
    CheckButtonsCentred(layout, layout.client.cy - 42);

    Answered(host, "AskItemList('t', 'a', '', 0, 2)", {Resizing(layout, kList)});
    CHECK(layout.list.right - layout.list.left == layout.client.cx - 18);
    // AskItemList measures by button height instead. The division is whole: a button of 23 puts
    // the button row 28 above the bottom.
    CheckListHeight(layout, layout.client.cy - 2 * button);
    CheckButtonsCentred(layout, layout.client.cy - button * 5 / 4);

    Answered(host, "AskTextBox('t', 'p', '', 0, 0)", {Resizing(layout, kEdit)});
    const int prompt = layout.prompt.bottom - layout.prompt.top;
    CHECK(layout.prompt.right - layout.prompt.left == layout.client.cx - 18);
    CHECK(layout.list.right - layout.list.left == layout.client.cx - 18);
    // An edit control is not rounded to whole items, so its height is checked exactly.
    CHECK(layout.list.bottom - layout.list.top == layout.client.cy - prompt - button * 5 / 2);
    CheckButtonsCentred(layout, layout.client.cy - button * 5 / 4);
}

TEST_CASE("IntControl 49 gives the list boxes window buttons, and IntControl 28 their font") {
    TestHost host;
    LONG style = 0;
    HGDIOBJ listFont = nullptr, okFont = nullptr;
    const Step look = [&](HWND box) {
        style = GetWindowLongW(box, GWL_STYLE);
        listFont = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(box, kList, WM_GETFONT, 0, 0));
        okFont = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(box, IDOK, WM_GETFONT, 0, 0));
        Press(box, IDOK);
    };
    Answered(host, "IntControl(49, 2, 1, 0, 0)\nIntControl(28, 1, 0, 0, 0)\nItemSelect('t', 'a', '')", {look});
    CHECK((style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    // Stock objects have fixed handles, so comparing handles is enough. Setting 1 changes the
    // list's font but not the buttons', while setting 2 below changes both.
    CHECK(listFont == GetStockObject(SYSTEM_FIXED_FONT));
    CHECK(okFont != GetStockObject(SYSTEM_FIXED_FONT));
    Answered(host, "IntControl(49, 0, 1, 0, 0)\nIntControl(28, 2, 0, 0, 0)\nItemSelect('t', 'a', '')", {look});
    CHECK_FALSE((style & WS_SYSMENU));
    CHECK(listFont == GetStockObject(DEFAULT_GUI_FONT));
    CHECK(okFont == GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace
}  // namespace tav::test
