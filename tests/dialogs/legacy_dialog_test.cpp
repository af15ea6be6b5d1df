// The DialogBox form and the 4.0/5.0 templates shown for real and answered from a thread timer.
#include "dialogs/legacy_dialog.h"
#include "tests/support/window_driver.h"

namespace tav::test {
namespace {

// The form and the templates have window classes of their own, so each test passes the matching
// name to RunWithSteps and to the check for windows left behind.
constexpr wchar_t kFormClass[] = L"tm9wcdlg";
constexpr wchar_t kTemplateClass[] = L"tm0wcdl2";

// Takes the control's id itself and not an index, since OK and Cancel carry IDOK and IDCANCEL
// here. For an id without a control the window handle in the message is null. The message is
// posted, so it takes effect after the step has returned.
void Command(HWND dialog, int id, int notification = BN_CLICKED) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Size of the whole window with its borders and, for a dialog, its caption, which is why the
// expected sizes below add those parts.
SIZE SizeOf(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// Rows 0 to 2; the fields in table order: 100 the edit, 101 and 102 the radio group, 103 the check box.
const std::string kForm =
    "Name: [name#          ]\r\n"
    "Color: [color^rRed] [color^gGreen]\n"
    "[agree+yI agree]   plain\r\n";

// One step reads all that the form shows at first, then changes it and presses OK. The checks
// after the run compare the first state with the variables, and the output compares the changes
// with what was written back.
TEST_CASE("a form's fields become controls that write their variables on OK") {
    TestHost host;
    host.ShowBoxes();
    WriteTestFile("form.txt", kForm);
    const int baseX = LOWORD(GetDialogBaseUnits()), baseY = HIWORD(GetDialogBaseUnits());
    // Rows are one and a half text lines plus a border apart: 25 pixels with a base height of 16
    // and a border of 1.
    const int rowPitch = baseY * 3 / 2 + GetSystemMetrics(SM_CYBORDER);
    std::string edit, label;
    // Each flag starts as the opposite of what is expected, so the checks fail if the step does
    // not run.
    bool red = true, green = false, agree = true, inked = false, focused = false;
    SIZE size{};
    const auto look = [&](HWND dialog) {
        focused = GetFocus() == GetDlgItem(dialog, 100);
        edit = WindowText(GetDlgItem(dialog, 100));
        label = WindowText(GetDlgItem(dialog, 102));
        red = Checked(dialog, 101);
        green = Checked(dialog, 102);
        agree = Checked(dialog, 103);
        size = SizeOf(dialog);
        // "plain" is painted in black from column 19 of row 2.
        UpdateWindow(dialog);
        // Read after the window has been made to paint, as the pixels of the text would otherwise
        // not be there yet.
        const HDC dc = GetDC(dialog);
        const int top =
            rowPitch * 2 + 2 * GetSystemMetrics(SM_CYBORDER) + baseY / 8 + 2 * GetSystemMetrics(SM_CYBORDER);
        // The text starts two characters further right than its column, at 19 + 2 = 21, and its
        // five letters fill the cells 21 to 25. The search stops at the first black pixel.
        for (int x = baseX * 21; x < baseX * 26 && !inked; ++x) {
            for (int y = top; y < top + baseY && !inked; ++y) inked = GetPixel(dc, x, y) == RGB(0, 0, 0);
        }
        ReleaseDC(dialog, dc);
        SetWindowTextA(GetDlgItem(dialog, 100), "Al");
        Command(dialog, 101);
        Command(dialog, 103);
        Command(dialog, IDOK);
    };
    // The value g picks the second radio button. The 0 in agree differs from the y that the field
    // stands for, so the box starts clear.
    const std::string script =
        "name = 'Bob'\ncolor = 'g'\nagree = 0\n"
        "Echo(DialogBox('Form', 'form.txt'))\nEcho(name : color : agree)\n";
    // After the bar come the three variables without a gap: Al from the edit field, r from the
    // radio button and y from the check box.
    CHECK(RunWithSteps(host, script, {look}, kFormClass) == "1|Alry");
    CHECK(edit == "Bob");
    CHECK(focused);  // the first edit field, also once the window is active
    CHECK(label == "Green");
    CHECK_FALSE(red);
    CHECK(green);
    CHECK_FALSE(agree);
    CHECK(inked);
    // The widest line ends in column 34.
    CHECK(size.cx == baseX * (34 + 4) + 2 * GetSystemMetrics(SM_CXBORDER));
    // The last row has the number 2, and three more row pitches are added to it: with a pitch of
    // 25 that makes 125 pixels before the borders and the caption.
    CHECK(size.cy == rowPitch * (2 + 3) + 2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYCAPTION));

    // Cancel, and closing the window, write nothing and cancel the script's statement.
    const std::string cancel = "name = 'Bob'\nDialogBox('Form', 'form.txt')\nexit\n:cancel\nEcho('cancel ' : name)\n";
    // 0 presses Cancel and 1 closes the window; both must leave the name at Bob.
    for (const UINT way : {0u, 1u}) {
        CHECK(RunWithSteps(host, cancel, {[&](HWND dialog) {
                               SetWindowTextA(GetDlgItem(dialog, 100), "lost");
                               if (way == 0) {
                                   Command(dialog, IDCANCEL);
                               } else {
                                   PostMessageW(dialog, WM_CLOSE, 0, 0);
                               }
                           }},
                           kFormClass) == "cancel Bob");
    }
    // An empty radio variable checks the group's first; an empty check variable leaves the box clear.
    const auto firstChecked = [&](HWND dialog) {
        red = Checked(dialog, 101);
        agree = Checked(dialog, 103);
        Command(dialog, IDOK);
    };
    // The output r0 shows that both variables are written although nothing was clicked: the group
    // gives its first value, and the clear box gives 0 where the variable had been empty.
    CHECK(RunWithSteps(host, "color = ''\nagree = ''\nDialogBox('Form', 'form.txt')\nEcho(color : agree)\n",
                       {firstChecked}, kFormClass) == "r0");
    CHECK(red);
    CHECK_FALSE(agree);
    CHECK(WindowsOfClass(kFormClass).empty());
}

TEST_CASE("a form's file list is as tall as its rows, and OK needs a file") {
    TestHost host;
    host.ShowBoxes();
    WriteTestFile("a.txt", "a");
    WriteTestFile("b.dat", "b");
    // The first row is the path text, with the id 100. The three rows below it repeat one field
    // and together make a single list box, with the id 101.
    WriteTestFile("list.txt", "[pick$      ]\n[pick\\      ]\n[pick\\      ]\n[pick\\      ]\n");
    const int baseY = HIWORD(GetDialogBaseUnits());
    const int rowPitch = baseY * 3 / 2 + GetSystemMetrics(SM_CYBORDER);
    int height = 0, count = 0, itemHeight = 0, width = 0;
    bool listed = false, stayed = false;
    std::string path;
    const auto look = [&](HWND dialog) {
        const HWND list = GetDlgItem(dialog, 101);
        height = SizeOf(list).cy;
        // Has to be asked while the list exists; the height check after the run needs it.
        itemHeight = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
        width = SizeOf(dialog).cx;
        count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        // A start index of -1 searches the whole list. Finding a.txt but not b.dat shows that the
        // mask in the variable was applied.
        listed = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("a.txt")) !=
                     LB_ERR &&
                 SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("b.dat")) ==
                     LB_ERR;
        path = WindowText(GetDlgItem(dialog, 100));
        Command(dialog, IDOK);  // nothing chosen: the dialog stays
    };
    const auto choose = [&](HWND dialog) {
        // This step is reached just if the OK pressed with nothing chosen did not end the dialog.
        stayed = true;
        const HWND list = GetDlgItem(dialog, 101);
        SendMessageA(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("a.txt"));
        Command(dialog, IDOK);
    };
    CHECK(RunWithSteps(host, "pick = '*.txt'\nEcho(DialogBox('List', 'list.txt'))\nEcho(pick)\n", {look, choose},
                       kFormClass) == "1|a.txt");
    CHECK(stayed);
    // The list box itself rounds down to whole items.
    const int asked = rowPitch * 3 - 2 * GetSystemMetrics(SM_CYBORDER);
    CHECK(height <= asked);
    CHECK(height > asked - itemHeight);
    // The widest line ends in column 14; a form is at least 25 columns wide.
    CHECK(width == LOWORD(GetDialogBaseUnits()) * (25 + 4) + 2 * GetSystemMetrics(SM_CXBORDER));
    CHECK(listed);
    // Both a.txt and the form's own list.txt match the mask.
    CHECK(count > 1);
    // The path text shows the listed directory, which is the current one.
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, current);
    // Compared without regard to case, as Windows paths may differ in it and still name the same
    // directory.
    CHECK(EqualsNoCase(path, current));
}

TEST_CASE("the older forms are refused while only modern dialogs may run") {
    TestHost host;
    host.context().options.modernDialogsOnly = true;
    WriteTestFile("form.txt", kForm);
    CHECK(host.Output("DialogBox('Form', 'form.txt')\n") == "error 1425");
    // The format line alone is enough for the refusal; the template's other definitions are not
    // given.
    CHECK(host.Output("LFormat = 'TMDLGEDT,4.0'\nDialog('L')\n") == "error 1425");
    CHECK(WindowsOfClass(kFormClass).empty());
}

TEST_CASE("a script that is stopped leaves no form window behind") {
    TestHost host;
    host.ShowBoxes();
    WriteTestFile("form.txt", kForm);
    // The step answers nothing and just raises the abort flag, so the form has to end on its own
    // account. What the script reports then is left open, except that it must not go on.
    CHECK(RunWithSteps(host, "DialogBox('Form', 'form.txt')\nEcho('went on')\n",
                       {[&](HWND) { host.context().run.abortFlag = true; }}, kFormClass) != "went on");
    CHECK(WindowsOfClass(kFormClass).empty());
}

// In table order: 0 OK by default fields, 1-3 check boxes on one variable, 4 an item box, 5 a push button of 300,
// 6 an edit box, 7 and 8 a radio group read as numbers, 9 a push button without a value, which cancels.
const std::string kTemplate = R"(
TFormat = `TMDLGEDT,4.0`
Tx = -1
Ty = -1
Twidth = 200
Theight = 120
TCaption = `Old`
TNumControls = 10
T01 = `DEFAULT,DEFAULT,DEFAULT,DEFAULT,PUSHBUTTON,ok,DEFAULT,1`
T02 = `8,40,40,12,CHECKBOX,bits,"One",1`
T03 = `52,40,40,12,CHECKBOX,bits,"Two",2`
T04 = `96,40,40,12,CHECKBOX,bits,"Four",4`
T05 = `8,56,80,40,ITEMBOX,items,""`
T06 = `100,56,40,12,PUSHBUTTON,big,"Big",300`
T07 = `100,72,60,12,EDITBOX,typed,"shown when missing"`
T08 = `8,100,40,12,RADIOBUTTON,pick,"Ten",10`
T09 = `52,100,40,12,RADIOBUTTON,pick,"Twenty",20`
T10 = `150,100,40,12,PUSHBUTTON,quit,""`
bits = 6
pick = 20
items = "a" : @tab : @tab : "c"
)";

// The first button takes IDOK and the last IDCANCEL, while the controls between them have 100 plus
// their place in the table, from 101 to 108.
TEST_CASE("a 4.0 template's controls are placed in dialog units and collected by the button that ends it") {
    TestHost host;
    host.ShowBoxes();
    const int baseX = LOWORD(GetDialogBaseUnits()), baseY = HIWORD(GetDialogBaseUnits());
    RECT ok{};
    std::string okText, cancelText, typed;
    bool one = true, two = false, four = false, ten = true, twenty = false, focused = false;
    int items = 0;
    const auto look = [&](HWND dialog) {
        const HWND button = GetDlgItem(dialog, IDOK);
        focused = GetFocus() == button;
        GetWindowRect(button, &ok);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&ok), 2);
        okText = WindowText(button);
        cancelText = WindowText(GetDlgItem(dialog, IDCANCEL));
        // Ids beyond the table belong to no control.
        Command(dialog, 110);
        // Had either of these two commands been taken for a control, the result or the collected
        // values would differ from those expected below.
        Command(dialog, 201);
        // The commands posted above and below wait until this step has returned, so these reads
        // see the first state: bits is 6, or 2 + 4, which leaves the first box clear and ticks the
        // other two.
        one = Checked(dialog, 101);
        two = Checked(dialog, 102);
        four = Checked(dialog, 103);
        ten = Checked(dialog, 107);
        twenty = Checked(dialog, 108);
        typed = WindowText(GetDlgItem(dialog, 106));
        const HWND list = GetDlgItem(dialog, 104);
        items = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        // Picks the third entry, c. The two tabs in a row in the variable make an empty entry
        // between a and c, so the list has three.
        SendMessageA(list, LB_SETSEL, TRUE, 2);
        Command(dialog, 101);  // 1 on
        Command(dialog, 102);  // 2 off
        Command(dialog, 107);
        // Ends the dialog with a button of value 300, which comes back as 44, that is 300 - 256.
        Command(dialog, 105);
    };
    // The boxes give 1 + 4 = 5, as the first was switched on and the second off. The edit box's
    // variable was never set, so the text from its definition is shown and then collected.
    CHECK(RunWithSteps(host, kTemplate + "Echo(Dialog('T'))\nEcho(bits : ' ' : pick : ' ' : items : ' ' : typed)\n",
                       {look}, kTemplateClass) == "44|5 10 c shown when missing");
    // The four DEFAULT values place the button at 8,16 with a size of 44 by 12 units. With base
    // units of 8 by 16 that is 16,32 and 88 by 24 pixels.
    CHECK(ok.left == 8 * baseX / 4);
    CHECK(ok.top == 16 * baseY / 8);
    CHECK(ok.right - ok.left == 44 * baseX / 4);
    CHECK(ok.bottom - ok.top == baseY * 3 / 2);
    CHECK(okText == "&Ok");
    CHECK(cancelText == "&Cancel");
    CHECK(focused);  // the first control that takes the focus is the OK button
    CHECK_FALSE(one);
    CHECK(two);
    CHECK(four);
    CHECK_FALSE(ten);
    CHECK(twenty);
    CHECK(items == 3);
    CHECK(typed == "shown when missing");
}

// The array in `items` cannot be put into the list box. Building stops at that control, but the
// window stays up with what it has, and the error appears once OK has ended it.
TEST_CASE("an item box without a text form keeps its window up and is reported when the dialog ends") {
    TestHost host;  // the error comes back rather than into a box
    int made = 0;
    const auto look = [&](HWND dialog) {
        // Counts the controls by their ids; OK is added separately because its id lies outside
        // this range.
        for (int id = 100; id < 110; ++id) made += GetDlgItem(dialog, id) ? 1 : 0;
        made += GetDlgItem(dialog, IDOK) ? 1 : 0;
        Command(dialog, IDOK);
    };
    CHECK(RunWithSteps(host, kTemplate + "items = ArrDimension(2)\nDialog('T')\n", {look}, kTemplateClass) ==
          "error 3056");
    // The OK button, the three check boxes and the empty item box; nothing after it.
    CHECK(made == 5);
    CHECK(WindowsOfClass(kTemplateClass).empty());
}

TEST_CASE("a 4.0 item box gives a long item whole, alone or among several") {
    TestHost host;
    host.ShowBoxes();
    const std::string script = kTemplate +
                               "items = StrFill('x', 1500) : @tab : 'b' : @tab : StrFill('y', 1400)\n"
                               "Dialog('T')\nEcho(StrLen(items))\nIntControl(33, 0, 0, 0, 0)\nDialog('T')\n"
                               "Echo(StrLen(items))\n";
    // The returned step keeps its own copy of the rows, because the parameter is gone by the time
    // the step runs.
    const auto pick = [](std::vector<int> rows) {
        return [rows](HWND dialog) {
            const HWND list = GetDlgItem(dialog, 104);
            for (const int row : rows) {
                // LB_SETSEL works on list boxes with multiple choice and LB_SETCURSEL on those
                // with a single one. Sending both lets one step serve the two dialogs, as the
                // script's IntControl call between them changes the kind of list.
                SendMessageA(list, LB_SETSEL, TRUE, row);
                SendMessageA(list, LB_SETCURSEL, row, 0);
            }
            Command(dialog, IDOK);
        };
    };
    // The first dialog joins two items with a tab: 1500 + 1 + 1400 = 2901. That result is the list
    // of the second dialog, where row 1 is the item of 1400.
    CHECK(RunWithSteps(host, script, {pick({0, 2}), pick({1})}, kTemplateClass) == "2901|1400");
}

TEST_CASE("a 4.0 template ends by its buttons and its close box, and comes back where it was") {
    TestHost host;
    host.ShowBoxes();
    RECT first{}, second{};
    const auto move = [&](HWND dialog) {
        // Moves the window without changing its size, so the zeros given for width and height are
        // ignored.
        SetWindowPos(dialog, nullptr, 40, 48, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        GetWindowRect(dialog, &first);
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    const auto again = [&](HWND dialog) {
        GetWindowRect(dialog, &second);
        Command(dialog, IDCANCEL);
    };
    const std::string script = kTemplate + "Echo(Dialog('T'))\nDialog('T')\nexit\n:cancel\nEcho('cancel')\n";
    // The close box gives 1 for the first dialog; the Cancel button sends the second one to the
    // label.
    CHECK(RunWithSteps(host, script, {move, again}, kTemplateClass) == "1|cancel");
    // Kept in dialog units, so the place comes back to within a unit.
    const int baseX = LOWORD(GetDialogBaseUnits()), baseY = HIWORD(GetDialogBaseUnits());
    // Turning pixels into units and back can lose part of a unit, so with a base width of 8 a
    // difference of up to 2 pixels passes.
    CHECK(std::abs(second.left - first.left) < baseX / 4 + 1);
    CHECK(std::abs(second.top - first.top) < baseY / 8 + 1);
    CHECK(WindowsOfClass(kTemplateClass).empty());
}

// Control 100 is the edit field of 101, the file list; 102 is OK.
const std::string kFileListTemplate = R"(
FFormat = `TMDLGEDT,5.0`
Fx = 10
Fy = 10
Fwidth = 160
Fheight = 100
FNumControls = 3
F01 = `8,8,100,12,EDITBOX,pick,""`
F02 = `8,24,100,48,FILELISTBOX,pick,""`
F03 = `110,8,40,12,PUSHBUTTON,ok,"OK",1`
)";

TEST_CASE("a 4.0 file list takes a typed mask, moves with it, and ends on a typed name") {
    TestHost host;
    host.ShowBoxes();
    CreateDirectoryA("sub", nullptr);
    WriteTestFile("sub\\a.txt", "a");
    WriteTestFile("sub\\b.dat", "b");
    const std::string script = kFileListTemplate + R"(
pick = "*.*"
Echo(Dialog("F"))
Echo(pick)
)";
    std::string shown;
    int count = 0;
    bool stayed = false;
    const auto typeMask = [&](HWND dialog) {
        // The text names a folder and a mask at once, so this OK is expected to move the list and
        // not to end the dialog.
        SetWindowTextA(GetDlgItem(dialog, 100), "sub\\ *.txt");
        Command(dialog, IDOK);
    };
    const auto typeName = [&](HWND dialog) {
        stayed = true;
        shown = WindowText(GetDlgItem(dialog, 100));
        const HWND list = GetDlgItem(dialog, 101);
        // Adds 1 for each of the two names that is listed, so both of them showing up would give
        // 2.
        count = static_cast<int>(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>("a.txt")) != LB_ERR);
        count += static_cast<int>(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>("b.dat")) != LB_ERR);
        // A plain name without wildcards, typed and not picked from the list, which ends the
        // dialog and is written back without its folder.
        SetWindowTextA(GetDlgItem(dialog, 100), "a.txt");
        Command(dialog, IDOK);
    };
    CHECK(RunWithSteps(host, script, {typeMask, typeName}, kTemplateClass) == "1|a.txt");
    CHECK(stayed);
    // The blank of the typed mask is dropped; the list moved into the folder and shows only the mask's files.
    CHECK(shown == "*.txt");
    CHECK(count == 1);
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, current);
    CHECK(std::string_view(current).ends_with("\\sub"));
    // The current directory belongs to the whole process, so it is put back for the tests that run
    // after this one.
    SetCurrentDirectoryA("..");
}

// The folder in the mask does not exist, so the listing stays in the current directory and the
// edit field shows *.* in place of the mask that was given.
TEST_CASE("a 5.0 file list whose mask names no folder lists everything here, and keeps that mask") {
    TestHost host;
    host.ShowBoxes();
    CreateDirectoryA("lsub", nullptr);
    WriteTestFile("seen.txt", "a");
    WriteTestFile(".dotted", "b");
    const std::string script = kFileListTemplate + R"(
pick = "nosuchfolder\*.txt"
IntControl(5, 1, 0, 0, 0)
Dialog("F")
exit
:cancel
Echo("cancel")
)";
    std::string shown, moved;
    // Again set to the opposite of what is expected, so that an unanswered dialog fails the
    // checks.
    bool seen = false, dotted = true;
    const auto look = [&](HWND dialog) {
        const HWND list = GetDlgItem(dialog, 101);
        const auto listed = [&](const char* name) {
            return SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)) !=
                   LB_ERR;
        };
        shown = WindowText(GetDlgItem(dialog, 100));
        seen = listed("seen.txt");
        dotted = listed(".dotted");
        // A folder chosen with one click shows where the next listing would go, with the mask that is kept.
        SendMessageA(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("[lsub]"));
        // Selecting by message does not notify the dialog, so the notification is made here. It is
        // sent and not posted, because the edit field is read on the next line and must already
        // show the change.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(101, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        moved = WindowText(GetDlgItem(dialog, 100));
        Command(dialog, IDCANCEL);
    };
    CHECK(RunWithSteps(host, script, {look}, kTemplateClass) == "cancel");
    CHECK(shown == "*.*");
    CHECK(seen);
    CHECK_FALSE(dotted);  // a file whose name begins with a dot is not listed, though hidden files are
    // The chosen folder is put in front of the *.* that the list now uses, not in front of the
    // *.txt from the variable.
    CHECK(moved == "lsub\\*.*");
}

}  // namespace
}  // namespace tav::test
