// Script dialogs shown for real and answered from a thread timer, as a user would answer them.
#include "tests/support/test_host.h"

#include <commctrl.h>

#include "engine/settings.h"
#include "tests/support/window_driver.h"

namespace tav::test {
namespace {

// Lists every window of the script dialog class, so a test that ends with this list empty shows
// that none of its runs left a window behind.
std::vector<HWND> DialogWindows() { return WindowsOfClass(kScriptDialogClass); }

// The index is the zero-based place in the tab order, not the number in the F001 to F012 names;
// the two agree just as long as a template numbers its controls in tab order.
HWND Control(HWND dialog, int index) { return GetDlgItem(dialog, 100 + index); }

// The message goes straight to the dialog and not through the button, so a check mark that changes
// afterwards was changed by the dialog's own code. It is posted, so a step returns before the
// dialog acts on it, and several clicks from one step are handled in the order they were made.
void Click(HWND dialog, int index) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(100 + index, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(dialog, index)));
}

// In tab order: 0 the edit box, 1 the check box, 2 OK (the default), 3 Cancel.
const std::string kTemplate = R"(
FFormat = `TMDLGEDT,6.2`
FCaption = `Form`
FWidth = 160
FHeight = 80
FNumControls = 4
F001 = `8,8,100,12,EDITBOX,ed,text,"",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F002 = `8,24,100,12,CHECKBOX,cb,bits,"Check",2,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F003 = `8,48,40,16,PUSHBUTTON,ok,DEFAULT,"",1,3,@csdefbutton,DEFAULT,DEFAULT,DEFAULT`
F004 = `60,48,40,16,PUSHBUTTON,cancel,DEFAULT,"",0,4,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
text = "before"
bits = 0
)";

// Each Echo gives one part of the output, joined by a bar. The three parts are therefore Dialog's
// result, the edit box's variable and the check box's variable after the dialog has ended.
TEST_CASE("a dialog collects what the user changed when a button ends it") {
    TestHost host;
    host.ShowBoxes();
    const std::string script = kTemplate + "Echo(Dialog('F'))\nEcho(text)\nEcho(bits)\n";

    // The result 1 is the value of the OK button. The check box carries the value 2, so ticking it
    // takes bits from 0 to 2 and not to 1.
    CHECK(RunWithSteps(host, script,
                       {[](HWND dialog) {
                            SetWindowTextW(Control(dialog, 0), L"typed");
                            Click(dialog, 1);
                        },
                        [](HWND dialog) { Click(dialog, 2); }}) == "1|typed|2");

    // Enter presses the default button, Esc the Cancel button, which writes nothing back.
    CHECK(RunWithSteps(host, script, {[](HWND dialog) { PostKey(dialog, VK_RETURN); }}) == "1|before|0");
    // The exit in front of the label keeps a normal end of the dialog from running into the cancel
    // line, so this output can come just from the jump to :cancel. The text typed before Esc is
    // dropped and the variable still holds its old value.
    CHECK(RunWithSteps(host, script + "exit\n:cancel\nEcho('cancel ' : text)\n", {[](HWND dialog) {
                           SetWindowTextW(Control(dialog, 0), L"lost");
                           PostKey(dialog, VK_ESCAPE);
                       }}) == "cancel before");

    // The close box ends it with the close value, values collected.
    CHECK(RunWithSteps(host, script, {[](HWND dialog) {
                           // No close value has been set in this run, and the result is 1. The box
                           // was not ticked, so bits is collected as 0.
                           SetWindowTextW(Control(dialog, 0), L"closed");
                           PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                       }}) == "1|closed|0");
    // A close value of 0 is a Cancel: nothing is written back and the script goes to :CANCEL.
    CHECK(RunWithSteps(host, "IntControl(49, 0, 0, 0, 0)\n" + script + "exit\n:cancel\nEcho('cancel ' : text)\n",
                       {[](HWND dialog) {
                           SetWindowTextW(Control(dialog, 0), L"closed");
                           PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                       }}) == "cancel before");
    // Checked once for all the runs above, which end the dialog by button, by key and by the close
    // box.
    CHECK(DialogWindows().empty());
}

// The script notes the event code and the control's name for each call and takes the n-th word of
// `answers` as its reply. Of the replies, -2 keeps the dialog up, -1 leaves the default action, 0
// is a Cancel and a positive number becomes Dialog's result. The @deinit call returns before n is
// raised, so it uses up no answer.
TEST_CASE("the procedure's answer decides how a push button, the close box or an edit ends the dialog") {
    TestHost host;
    host.ShowBoxes();
    // Each event the procedure gets is noted; its answers are taken from `answers` in turn.
    const std::string script = kTemplate + R"(
#DefineSubroutine P(handle, event, control, zero, information)
   if event == @deinit
      DialogProcOptions(handle, @depbpush, 1)
      DialogProcOptions(handle, @declose, 1)
      DialogProcOptions(handle, @deedtext, 1)
      return @retdefault
   endif
   seen = seen : event : control : ";"
   n = n + 1
   answer = ItemExtract(n, answers, " ")
   if answer == "busy"
      ; the busy state does not outlast the call, and the edit's notification meanwhile reaches no one
      DialogProcOptions(handle, @dpodisable, 1)
      DialogControlSet(handle, "ed", @dctext, "set")
      return @retnoexit
   endif
   return answer
#EndSubroutine
FProcedure = `P`
seen = ""
n = 0
Echo(Dialog("F"))
Echo(text : " " : seen)
exit
:cancel
Echo("cancel " : text : " " : seen)
)";
    const auto ok = [](HWND dialog) { Click(dialog, 2); };
    const auto close = [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); };
    // Setting the text of a single-line edit box makes it send its parent a change notification,
    // just as typing does. That notification is what reaches the procedure as event 5.
    const auto type = [](HWND dialog) { SetWindowTextW(Control(dialog, 0), L"typed"); };

    // The first click is held back by -2, which is why a second one is needed. The -1 then lets OK
    // end the dialog with its own value, 1.
    CHECK(RunWithSteps(host, "answers = '-2 -1'\n" + script, {ok, ok}) == "1|before 2ok;2ok;");
    // The 5 takes the place of the button's own value 1, and the controls are still collected.
    CHECK(RunWithSteps(host, "answers = '-1 5'\n" + script, {type, ok}) == "5|typed 5ed;2ok;");
    // The same steps with a last answer of 0: the typed text is thrown away and the script goes on
    // at :cancel.
    CHECK(RunWithSteps(host, "answers = '-1 0'\n" + script, {type, ok}) == "cancel before 5ed;2ok;");
    // The close box follows the same rules as a button: -2 keeps the window, and -1 ends it with
    // the close value 1.
    CHECK(RunWithSteps(host, "answers = '-2 -1'\n" + script, {close, close}) == "1|before 11;11;");
    // An edit's notification ends the dialog once the edit is done with it; what was typed is collected.
    CHECK(RunWithSteps(host, "answers = '6'\n" + script, {type}) == "6|typed 5ed;");
    // Starts as false, so the check after the run also fails if the second step was never reached.
    bool enabled = false;
    // The first answer disables the dialog, writes "set" into the edit box and keeps the window
    // up. No 5ed entry follows the first 2ok, so the change made by the procedure itself was not
    // reported to it. The second step finds the window enabled again, and its click ends the
    // dialog with 7.
    CHECK(RunWithSteps(host, "answers = 'busy 7'\n" + script, {ok, [&](HWND dialog) {
                                                                   enabled = IsWindowEnabled(dialog);
                                                                   Click(dialog, 2);
                                                               }}) == "7|set 2ok;2ok;");
    CHECK(enabled);
    CHECK(DialogWindows().empty());
}

// The procedure records the information text of each resize and moves the edit box from within
// that same call, so one run shows both what is reported and that a move asked for during a resize
// holds.
TEST_CASE("a resize reaches the procedure once the change passes the tolerance, and its moves follow it") {
    TestHost host;
    host.ShowBoxes();
    const std::string script = kTemplate + R"(
#DefineSubroutine P(handle, event, control, zero, information)
   if event == @deinit then DialogProcOptions(handle, @deresize, 1)
   if event == @deresize
      seen = seen : information : ";"
      DialogControlSet(handle, "ed", @dcposition, "8 40")
   endif
   return @retdefault
#EndSubroutine
FProcedure = `P`
FMinWidth = 100
FMinHeight = 60
seen = ""
Dialog("F")
Echo(seen)
)";
    // The low word is the width in pixels of four horizontal dialog units, the high word the
    // height of eight vertical ones.
    const LONG units = GetDialogBaseUnits();
    // Turns the client width from pixels into dialog units, rounded to the nearest: with a base
    // width of 8, 320 pixels are 160 units.
    const auto widthDu = [&](HWND dialog) {
        RECT client{};
        GetClientRect(dialog, &client);
        return MulDiv(client.right, 4, LOWORD(units));
    };
    // The borders keep their size, so the pixels added to the frame are added to the client area
    // too. The height is passed unchanged, which is why the expected report has 0 as its second
    // number.
    const auto grow = [](HWND dialog, int pixels) {
        RECT frame{};
        GetWindowRect(dialog, &frame);
        SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + pixels, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    int before = 0, after = 0, height = 0, editTop = 0;
    const std::string output = RunWithSteps(host, script,
                                            {[&](HWND dialog) {
                                                 // Has to be read before the first change, as the
                                                 // report is compared with the total growth since
                                                 // here.
                                                 before = widthDu(dialog);
                                                 // Under a dialog unit of change in each step; the second brings the
                                                 // whole past the tolerance.
                                                 grow(dialog, LOWORD(units) / 4 + 1);
                                             },
                                             [&](HWND dialog) { grow(dialog, LOWORD(units) / 2); },
                                             [&](HWND dialog) {
                                                 // Measured in a step of its own, after the second
                                                 // change has been dealt with, so that the window has
                                                 // its final size and the edit box has been moved.
                                                 after = widthDu(dialog);
                                                 RECT client{}, edit{};
                                                 GetClientRect(dialog, &client);
                                                 height = MulDiv(client.bottom, 8, HIWORD(units));
                                                 GetWindowRect(Control(dialog, 0), &edit);
                                                 // A RECT is handed over as its two corner points. A
                                                 // null source window means screen coordinates, so
                                                 // the result is relative to the dialog's client
                                                 // area, as the template's positions are.
                                                 MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&edit), 2);
                                                 editTop = edit.top;
                                                 Click(dialog, 2);
                                             }});
    // With a base width of 8 the steps add 3 and 4 pixels, 7 in all or 3.5 units, which rounding
    // turns into 3 or 4. Without this growth the comparison below would say nothing about the
    // tolerance.
    REQUIRE(after - before > 2);
    // The four numbers are the change in width, the change in height, the new width and the new
    // height. There is a single entry although the size changed twice, and it carries the sum of
    // both changes.
    CHECK(output ==
          std::to_string(after - before) + " 0 " + std::to_string(after) + " " + std::to_string(height) + ";");
    // The script asks for "8 40", so the top edge lies 40 vertical units down: 80 pixels with a
    // base height of 16, where the template had placed it at 16.
    CHECK(editTop == MulDiv(40, HIWORD(units), 8));
}

// The error of a procedure call that finds no string memory for the button's name outlives the next call, which
// would otherwise clear it, and is what Dialog reports in place of the Cancel.
TEST_CASE("an error raised while the dialog runs is reported when Dialog returns") {
    // A heap this small can be filled completely by the loop below. ShowBoxes is not called, so
    // that the error comes back as output.
    TestHost host({.heapStart = 128 * 1024, .heapReserve = 128 * 1024});
    const std::string script = kTemplate + R"(
#DefineSubroutine P(handle, event, control, zero, information)
   if event == @deinit then DialogProcOptions(handle, @depbpush, 1)
   return @retdefault
#EndSubroutine
FProcedure = `P`
Dialog("F")
)";
    // Declared outside the steps because the strings must stay allocated after the first step
    // returns, until the click it posted has been handled.
    std::vector<std::unique_ptr<ScopedCell>> filling;
    const std::string output = RunWithSteps(host, script,
                                            {[&](HWND dialog) {
                                                 Context& ctx = host.context();
                                                 // Each size is allocated until it fails, then
                                                 // halved, from 65536 down to 1. Large blocks go
                                                 // first to keep the number of cells low, and after
                                                 // the last pass not even a string of one character
                                                 // fits.
                                                 for (size_t size = 64 * 1024; size > 0; size /= 2) {
                                                     while (true) {
                                                         auto cell = std::make_unique<ScopedCell>(ctx);
                                                         if (!SetText(ctx, *cell, std::string(size, 'x'))) break;
                                                         filling.push_back(std::move(cell));
                                                     }
                                                 }
                                                 // The allocations that ended the loops failed on
                                                 // purpose. Their error is cleared so that the one
                                                 // reported at the end can come just from the
                                                 // procedure call.
                                                 ctx.ClearError();
                                                 // OK: the procedure cannot be given the button's name.
                                                 Click(dialog, 2);
                                             },
                                             [&](HWND dialog) {
                                                 // The memory is given back before Cancel is clicked,
                                                 // so this second call of the procedure can be made
                                                 // normally. The error in the output must then be the
                                                 // one kept from the first click.
                                                 filling.clear();
                                                 Click(dialog, 3);
                                             }});
    CHECK(output == "error 3096");
}

// On each event the procedure asks for the control's state and appends it to `seen`, so an entry
// such as c11 means that c1 was already checked when the procedure was called.
TEST_CASE("clicks and notifications change the controls' states before the procedure hears of them") {
    TestHost host;
    host.ShowBoxes();
    const std::string script = R"(
#DefineSubroutine P(handle, event, control, zero, information)
   if event == @deinit
      DialogProcOptions(handle, @derbpush, 1)
      DialogProcOptions(handle, @decbcheck, 1)
      DialogProcOptions(handle, @decachange, 1)
      return @retdefault
   endif
   if event == @derbpush then seen = seen : control : DialogControlGet(handle, "r1", @dcdot) : DialogControlGet(handle, "r2", @dcdot) : ";"
   if event == @decbcheck then seen = seen : control : DialogControlGet(handle, control, @dccheck) : ";"
   if event == @decachange then seen = seen : control : ";"
   return @retdefault
#EndSubroutine
FFormat = `TMDLGEDT,6.2`
FWidth = 240
FHeight = 160
FProcedure = `P`
FNumControls = 6
F001 = `8,8,60,12,RADIOBUTTON,r1,radio,"One",1,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F002 = `72,8,60,12,RADIOBUTTON,r2,radio,"Two",2,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F003 = `8,24,60,12,CHECKBOX,c1,bits,"One",1,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F004 = `72,24,60,12,CHECKBOX,c4,bits,"Four",4,4,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F005 = `8,40,140,100,CALENDAR,cal,day,DEFAULT,DEFAULT,5,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F006 = `160,140,40,14,PUSHBUTTON,ok,DEFAULT,"OK",1,6,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
radio = 2
bits = 2
day = "2026:02:03"
seen = ""
Echo(Dialog("F"))
Echo(radio : " " : bits : " " : seen)
)";
    // Stands in for the calendar, which is index 4 and so has the id 104. The message has to be
    // sent and not posted, because it points to a structure on this function's stack.
    const auto notify = [](HWND dialog, UINT code) {
        NMSELCHANGE change{};
        change.nmhdr = {Control(dialog, 4), 104, code};
        SendMessageW(dialog, WM_NOTIFY, 104, reinterpret_cast<LPARAM>(&change));
    };
    // The clicks are posted but the calendar's messages are sent, so in one step the latter would
    // overtake the former; hence two steps. Three calendar messages give two entries, as the first
    // is swallowed. At the end r1 is chosen and c1 and c4 are ticked, so radio is 1 and bits is 1
    // + 4 = 5. The 2 that bits held at first belongs to no box and is lost.
    CHECK(RunWithSteps(host, script,
                       {[](HWND dialog) {
                            Click(dialog, 0);
                            Click(dialog, 2);
                            Click(dialog, 3);
                            Click(dialog, 3);
                        },
                        [&](HWND dialog) {
                            // A lone selection change is the calendar's own; the second in a row is the user's.
                            notify(dialog, MCN_SELCHANGE);
                            notify(dialog, MCN_SELCHANGE);
                            notify(dialog, MCN_SELECT);
                            // Third click on c4, after on and off, so that its value 4 is part of
                            // the collected sum.
                            Click(dialog, 3);
                            Click(dialog, 5);
                        }}) == "1|1 5 r110;c11;c41;c40;cal;cal;c41;");
    // Nothing checked: the boxes' variable is 0, whatever it held.
    CHECK(RunWithSteps(host, script, {[](HWND dialog) { Click(dialog, 5); }}) == "1|2 0 ");
}

TEST_CASE("a procedure that cannot be called leaves every event its default action") {
    TestHost host;
    host.ShowBoxes();
    const std::string script = kTemplate + R"(
#DefineSubroutine Four(handle, event, control, zero)
   Echo("called")
   return 0
#EndSubroutine
Echo(Dialog("F"))
)";
    // Four takes four parameters where the other procedures here take five, and no subroutine has
    // either of the other two names.
    for (const char* name : {"Four", "4Four", "Missing"}) {
        CAPTURE(name);
        // The output must be exactly 1. Had Four run, its "called" would be there too, and its
        // answer 0 would have cancelled the dialog.
        CHECK(RunWithSteps(host, "FProcedure = `" + std::string(name) + "`\n" + script,
                           {[](HWND dialog) { Click(dialog, 2); }}) == "1");
    }
}

TEST_CASE("Ctrl+Break ends the dialog and the script") {
    TestHost host;
    host.ShowBoxes();
    const std::string output = RunWithSteps(host, kTemplate + "Dialog('F')\nEcho('after')\n", {[&](HWND dialog) {
                                                // Sets the flag as the key press would. The empty
                                                // message that follows does nothing itself, but it
                                                // gives a message loop that is waiting something to
                                                // take, so that it comes round to look at the flag.
                                                host.context().run.abortFlag = true;
                                                PostMessageW(dialog, WM_NULL, 0, 0);
                                            }});
    // Looks just for the line after the dialog, so the test does not depend on what an aborted
    // script reports.
    CHECK(output.find("after") == std::string::npos);
    CHECK(DialogWindows().empty());
}

// The second F001 replaces the one in the template and moves the edit box from tab position 1 to
// 9. The order becomes check box, OK, Cancel, edit box, with the ids 100 to 103.
TEST_CASE("the controls are made in tab order with the window ids that order gives") {
    TestHost host;
    host.ShowBoxes();
    std::string seen;
    const std::string script = kTemplate + R"(
F001 = `8,8,100,12,EDITBOX,ed,text,"",DEFAULT,9,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
Dialog('F')
)";
    RunWithSteps(host, script, {[&](HWND dialog) {
                     wchar_t name[16] = L"";
                     // Index 3 would be the Cancel button if the ids followed the definition
                     // numbers; the class name Edit shows that they follow the tab order.
                     GetClassNameW(Control(dialog, 3), name, 16);
                     seen = Narrow(name);
                     // Initial focus: the first control that takes it, now the check box.
                     seen += GetFocus() == Control(dialog, 0) ? " check box" : " other";
                     // Index 1 is now the OK button.
                     Click(dialog, 1);
                 }});
    CHECK(seen == "Edit check box");
}

// The outer dialog opens the inner one from its @deinit call and cannot go on until that has
// returned. The first step therefore gets the inner window and the second the outer one.
TEST_CASE("a procedure opening a dialog keeps its own result, and its window disabled meanwhile") {
    TestHost host;
    host.ShowBoxes();
    bool outerDisabled = false;
    const std::string script = kTemplate + R"(
#DefineSubroutine Outer(handle, event, control, zero, information)
   if event == @deinit then got = Dialog("I")
   return @retdefault
#EndSubroutine
#DefineSubroutine Inner(handle, event, control, zero, information)
   return @retdefault
#EndSubroutine
FProcedure = `Outer`
IFormat = `TMDLGEDT,6.2`
IWidth = 100
IHeight = 60
INumControls = 1
IProcedure = `Inner`
I001 = `8,8,40,16,PUSHBUTTON,seven,DEFAULT,"Seven",7,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
Echo(Dialog("F"))
Echo(got)
)";
    CHECK(RunWithSteps(host, script,
                       {[&](HWND dialog) {
                            const auto all = DialogWindows();
                            // Exactly two dialogs must exist, and the one that was not handed to
                            // this step is the outer one. The order in which the windows are
                            // listed does not matter.
                            outerDisabled = all.size() == 2 && !IsWindowEnabled(all[0] == dialog ? all[1] : all[0]);
                            // Index 0 is the inner dialog's sole button, whose value 7 must end up
                            // in got and not in the outer dialog's result.
                            Click(dialog, 0);
                        },
                        [](HWND dialog) { Click(dialog, 2); }}) == "1|7");
    CHECK(outerDisabled);
}

TEST_CASE("a template that fails leaves no window behind") {
    TestHost host;
    const std::string templates[] = {
        // Two OK buttons: the second constructor fails after the first made its window.
        "F004 = `60,48,40,16,PUSHBUTTON,other,DEFAULT,\"\",1,4,DEFAULT,DEFAULT,DEFAULT,DEFAULT`",
        // A spinner's range that is too wide.
        "F004 = `60,48,40,16,SPINNER,sp,range,\"\",DEFAULT,4,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\nrange = '0|40000'",
        // A calendar that refuses its date.
        "F004 = `60,48,40,16,CALENDAR,cal,day,DEFAULT,DEFAULT,4,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\nday = '2020:13:01'",
        // A definition that the reader refuses.
        "F004 = `60,48,40,16,PUSHBUTTON,other`",
    };
    // Matched to the templates above by position, so an entry added to one list needs its partner
    // in the other.
    const std::string errors[] = {"error 3965", "error 3964", "error 3977", "error 3951"};
    for (size_t i = 0; i < std::size(templates); ++i) {
        CAPTURE(i);
        // The appended F004 replaces the template's Cancel button. ShowBoxes is not called, so the
        // error number is the whole output.
        CHECK(host.Output(kTemplate + templates[i] + "\nDialog('F')\n") == errors[i]);
        CHECK(DialogWindows().empty());
    }

    // The detail names the definition; a line break in it cannot start a line of the settings file.
    CHECK(host.Output(kTemplate + "F004 = '1,2,3,4,PUSHBUTTON,other' : @crlf : '[x]'\nDialog('F')\n") == "error 3951");
    // Each of the two characters of the line break has become a blank, which is why two of them
    // stand before [x].
    CHECK(ReadSettingsIni("Dialog Template", "LastError", "") == "3951 (F004=`1,2,3,4,PUSHBUTTON,other  [x]`)");
}

// The free bytes of the string heap, by its free list.
uint32_t FreeHeapBytes(Context& ctx) {
    // Blocks are addressed by their offset in the heap, and each word is looked up afresh from its
    // offset.
    const auto word = [&](uint32_t offset) { return *ctx.heap.At<uint32_t>(offset); };
    uint32_t total = 0;
    // The word at offset 8 leads to the first free block. In a block the size is at offset 4 and
    // the next block's offset at 8, with 0 ending the list: free blocks of 100 and 60 bytes give
    // 160.
    for (uint32_t block = word(8); block != 0; block = word(block + 8)) total += word(block + 4);
    return total;
}

// What a dialog made for itself, read from its windows: the check box's own font and brush, the edit box's font
// (the dialog's).
struct MadeObjects {
    // Kept past the end of the dialog, to ask whether the objects behind the handles still exist.
    HGDIOBJ checkFont = nullptr, checkBrush = nullptr, dialogFont = nullptr;
};

// Works in two parts: one dialog that is really shown, for the fonts and the brush, and then many
// that end unseen, for the windows and the string heap.
TEST_CASE("opening and closing a dialog 200 times leaks no window, GDI object or string") {
    TestHost host;
    host.ShowBoxes();
    const std::string script = kTemplate + R"(
#DefineSubroutine Quick(handle, event, control, zero, information)
   return @retdefault
#EndSubroutine
FProcedure = `Quick`
FFont = `Arial|8192|40|0`
FBackground = `200|200|255`
F001 = `8,8,100,12,EDITBOX,ed,text,"",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F002 = `8,24,100,12,CHECKBOX,cb,bits,"Check",2,2,DEFAULT,Arial|8192|70|0,255|0|0,0|255|0`
)";
    MadeObjects made;
    const auto closeAtOnce = [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); };
    RunWithSteps(host, script + "Dialog('F')\n", {[&](HWND dialog) {
                     made.checkFont = reinterpret_cast<HGDIOBJ>(SendMessageW(Control(dialog, 1), WM_GETFONT, 0, 0));
                     made.dialogFont = reinterpret_cast<HGDIOBJ>(SendMessageW(Control(dialog, 0), WM_GETFONT, 0, 0));
                     const HDC dc = GetDC(dialog);
                     // Asks the dialog as a button does before it paints itself; the answer is the
                     // brush for that button's background. The message needs a device context,
                     // which is released before the dialog is closed.
                     made.checkBrush =
                         reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(Control(dialog, 1))));
                     ReleaseDC(dialog, dc);
                     closeAtOnce(dialog);
                 }});
    // A null handle would also give 0 in the checks for deletion below, so they mean something
    // only once all three handles are known to be real.
    REQUIRE(made.checkFont);
    REQUIRE(made.dialogFont);
    REQUIRE(made.checkBrush);
    // The check box has a font of its own in F002, so the checks that follow cover two separate
    // fonts.
    CHECK(made.checkFont != made.dialogFont);
    // Each was deleted once, by its one owner, and the shared stock objects live on.
    CHECK(GetObjectType(made.checkFont) == 0);
    // GetObjectType gives 0 for a handle that no longer stands for an object.
    CHECK(GetObjectType(made.dialogFont) == 0);
    CHECK(GetObjectType(made.checkBrush) == 0);
    CHECK(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)) == OBJ_FONT);

    // Shown dialogs take two seconds each to go away under a desktop without a window manager, so the 200 rounds
    // end during initialisation: every control is made and collected, and the window destroyed unseen.
    const std::string rounds = R"(
IntControl(4, 0, 0, 0, 0)
#DefineSubroutine AtOnce(handle, event, control, zero, information)
   return 2
#EndSubroutine
FProcedure = `AtOnce`
FNumControls = 12
F005 = `8,60,100,30,ITEMBOX,ib,items,"b",DEFAULT,5,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F006 = `8,60,100,30,DROPLISTBOX,dl,items,"new",DEFAULT,6,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F007 = `8,60,100,40,MULTILINEBOX,ml,text,"",DEFAULT,7,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F008 = `8,60,100,12,SPINNER,sp,range,"3",DEFAULT,8,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F009 = `8,60,150,100,CALENDAR,cal,day,DEFAULT,DEFAULT,9,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F010 = `8,60,100,12,DATETIME,dt,moment,DEFAULT,DEFAULT,10,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F011 = `8,60,100,12,FILELISTBOX,fl,mask,DEFAULT,DEFAULT,11,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
F012 = `0,0,150,100,GROUPBOX,gb,DEFAULT,"Group",DEFAULT,12,DEFAULT,DEFAULT,DEFAULT,H8080FF`
items = "a" : @tab : "b"
range = "1|10"
day = "2020:01:15"
for i = 1 to count
   r = Dialog("F")
next
Echo(i : " " : r : " " : range : " " : day : " " : mask)
)";
    // A first round on the same host sets up the script's variables, so that the measurement below
    // starts from a settled heap. The loop variable ends one past count, hence 2, and the second 2
    // is the procedure's answer, which ends the dialog with the values collected.
    CHECK(host.Output(script + "count = 1" + rounds) == "2 2 3 2020:01:15:00:00:00 NOFILESELECTED");
    const uint32_t heap = FreeHeapBytes(host.context());
    CHECK(host.Output(script + "count = 200" + rounds) == "201 2 3 2020:01:15:00:00:00 NOFILESELECTED");
    CHECK(DialogWindows().empty());
    // A block may be taken whole where a split would leave too little, so only a leak of every round counts.
    CHECK(std::abs(static_cast<int64_t>(FreeHeapBytes(host.context())) - heap) < 200);
}

}  // namespace
}  // namespace tav::test
