// The controls of a running script dialog, looked at and driven from a thread timer.
#include "tests/support/test_host.h"

#include <commctrl.h>

#include <filesystem>

#include "dialogs/controls.h"
#include "dialogs/live_requests.h"
#include "dialogs/template.h"
#include "engine/settings.h"
#include "tests/support/window_driver.h"

namespace tav::test {
namespace {

// Runs short scripts that open a dialog, and calls step functions while that dialog is up to read
// or change its live windows and records. A script is usually built by Template, handed to the
// host, and interrupted by the steps, which store what they see in locals of the test; most checks
// follow once the run has returned. Controls are addressed by their zero-based place in the final
// tab order, not by their D number. A step that leaves the dialog open has to be followed by
// another, or by something else that ends the dialog. Tests that change the process's current
// directory put it back before they check results.
std::string LookAt(TestHost& host, const std::string& script, Step look) { return RunWithSteps(host, script, {look}); }

// Window ids are 100 plus the control's place in the tab order, so index 0 is the control with the
// lowest order number, whatever its D number, unless a group box moves it.
HWND Control(HWND dialog, int index) { return GetDlgItem(dialog, 100 + index); }
LONG StyleOf(HWND dialog, int index) { return GetWindowLongW(Control(dialog, index), GWL_STYLE); }

// Posted, not sent: the step returns before the dialog handles the button, so code after this call
// in the same step still has a live window.
void Cancel(HWND dialog) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

// The count has to include the Cancel button if the script places it. D099 is a spare definition
// that a script copies into its last slot, as in D006 = D099; its order number 99 then sorts it
// behind the others. The caller's definitions come last, so they can assign DFormat or D099 again
// and win.
std::string Template(int count, const std::string& definitions) {
    return "DFormat = `TMDLGEDT,6.2`\nDWidth = 200\nDHeight = 150\nDNumControls = " + std::to_string(count) +
           "\nD099 = `150,130,40,14,PUSHBUTTON,cancel,DEFAULT,\"\",0,99,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\n" +
           definitions;
}

TEST_CASE("style bits become window styles when the controls are made") {
    TestHost host;
    // The order numbers 1 to 5 follow the D numbers here, so index 0 is D001 and index 4 is D005;
    // Cancel is index 5 and is not looked at.
    const std::string script = Template(6, R"(
D001 = `4,4,80,10,STATICTEXT,hidden,DEFAULT,"Hidden",DEFAULT,1,@csinvisible,DEFAULT,DEFAULT,DEFAULT`
D002 = `4,16,80,10,STATICTEXT,right,DEFAULT,"Right",DEFAULT,2,@cscenter|@csright,DEFAULT,DEFAULT,DEFAULT`
D003 = `4,28,80,12,EDITBOX,pw,pw_secret,"",DEFAULT,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D004 = `4,44,80,24,MULTILINEBOX,ml,pw_notes,"",DEFAULT,4,@csreadonly,DEFAULT,DEFAULT,DEFAULT`
D005 = `4,70,80,40,DROPLISTBOX,dl,items,"",DEFAULT,5,@cslistonly|@csdisabled,DEFAULT,DEFAULT,DEFAULT`
D006 = D099
Dialog("D")
)");
    std::vector<LONG> styles;
    LookAt(host, script, [&](HWND dialog) {
        for (int index = 0; index < 5; ++index) styles.push_back(StyleOf(dialog, index));
        Cancel(dialog);
    });
    // Stops the test if the step did not run, as the checks below index into the vector.
    REQUIRE(styles.size() == 5);
    // Both bits are masked but one is expected: the hidden text must lack WS_VISIBLE and also be
    // disabled, though its definition asks for invisibility alone.
    CHECK((styles[0] & (WS_VISIBLE | WS_DISABLED)) == WS_DISABLED);
    // The definition asks for centre and right together. As window styles these are 1 and 2 in one
    // type field, where 3 would mean an icon, so one has to win, and it is the right.
    CHECK((styles[1] & (SS_CENTER | SS_RIGHT)) == SS_RIGHT);
    // Neither box asks for a password style in its definition, and both are bound to variables
    // that begin with pw_. The single-line box must hide its text and the multi-line one must not.
    CHECK((styles[2] & ES_PASSWORD) != 0);
    CHECK((styles[3] & ES_PASSWORD) == 0);
    CHECK((styles[3] & ES_READONLY) != 0);
    // The low two bits hold the combo box type as a number, not as flags: 3 is the drop-down list
    // and 2 the editable drop-down, so the whole field is compared.
    CHECK((styles[4] & 0x3) == CBS_DROPDOWNLIST);
    CHECK((styles[4] & WS_DISABLED) != 0);
}

TEST_CASE("dialog units become pixels by the system's base units or by the template's own") {
    TestHost host;
    const LONG units = GetDialogBaseUnits();
    const std::string definition =
        "D001 = `4,8,100,16,STATICTEXT,s,DEFAULT,\"Text\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\n";
    // The second pass adds DDPI, which gives a resolution and the base units that belong to it;
    // the first leaves the size to the system's base units.
    for (const bool own : {false, true}) {
        CAPTURE(own);
        RECT area{};
        LookAt(host, Template(2, definition + "D002 = D099\n" + (own ? "DDPI = `144,7,15`\n" : "") + "Dialog('D')"),
               [&](HWND dialog) {
                   // Screen coordinates will do, since the checks use the differences of the edges
                   // alone.
                   GetWindowRect(Control(dialog, 0), &area);
                   Cancel(dialog);
               });
        const HDC dc = GetDC(nullptr);
        const int screen = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(nullptr, dc);
        // Four horizontal dialog units make one base unit. With system units 8 wide, 100 becomes
        // 100 * 8 / 4 = 200 pixels. With the template's 7 at 144 dpi on a 96 dpi screen it is 100
        // * 672 / 576 = 116.7, which MulDiv rounds to 117.
        CHECK(area.right - area.left == (own ? MulDiv(100, 7 * screen, 144 * 4) : MulDiv(100, LOWORD(units), 4)));
        // Eight vertical units make one base unit. The template's 15 at 144 dpi gives 16 * 1440 /
        // 1152 = 20 pixels on a 96 dpi screen; the horizontal resolution serves for both
        // directions.
        CHECK(area.bottom - area.top == (own ? MulDiv(16, 15 * screen, 144 * 8) : MulDiv(16, HIWORD(units), 8)));
    }
}

TEST_CASE("controls inside a group box follow it in the tab order") {
    TestHost host;
    // In tab order: inside (1), outside (3), the group (5), inside (9).
    const std::string script = Template(5, R"(
D001 = `100,10,40,10,STATICTEXT,outside,DEFAULT,"outside",DEFAULT,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D002 = `0,0,90,60,GROUPBOX,group,DEFAULT,"group",DEFAULT,5,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D003 = `10,10,40,10,STATICTEXT,first,DEFAULT,"first",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D004 = `10,30,40,10,STATICTEXT,last,DEFAULT,"last",DEFAULT,9,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D005 = D099
Dialog("D")
)");
    std::string order;
    LookAt(host, script, [&](HWND dialog) {
        // Four controls without Cancel. Sorting by number alone would give first, outside, group,
        // last; the two texts that lie within the group's 90 by 60 area must instead come directly
        // after it, in their own order.
        for (int index = 0; index < 4; ++index) order += WindowText(Control(dialog, index)) + " ";
        Cancel(dialog);
    });
    CHECK(order == "outside group first last ");
}

// The dialog keeps the address of its record in its window bytes at offset 8. The reference is
// usable while the dialog is up, so it is taken inside a step and not kept beyond it.
DialogRecord& RecordOf(HWND dialog) { return *reinterpret_cast<DialogRecord*>(GetWindowLongPtrW(dialog, 8)); }

TEST_CASE("style bits changed while the dialog runs") {
    TestHost host;
    const std::string script = Template(5, R"(
D001 = `4,4,80,12,EDITBOX,ed,text,"",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D002 = `4,20,40,14,PUSHBUTTON,one,DEFAULT,"One",3,2,@csdefbutton,DEFAULT,DEFAULT,DEFAULT`
D003 = `50,20,40,14,PUSHBUTTON,two,DEFAULT,"Two",4,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D004 = `4,40,80,10,STATICTEXT,label,DEFAULT,"Label",DEFAULT,4,@csright,DEFAULT,DEFAULT,DEFAULT`
D005 = D099
Dialog("D")
)");
    std::vector<bool> seen;
    std::vector<LONG> alignments;
    std::vector<uint32_t> carets;
    LookAt(host, script, [&](HWND dialog) {
        DialogRecord& record = RecordOf(dialog);
        // The record is indexed like the window ids: 0 is the edit box, 1 and 2 the buttons, 3 the
        // label. The index passed to ChangeControlStyle has to match the control record passed
        // with it.
        ControlRecord& edit = record[0];
        const HWND window = Control(dialog, 0);
        // Invisible implies disabled, and showing again enables unless the control is disabled itself.
        CHECK(ChangeControlStyle(dialog, record, edit, 0, true, kCsInvisible));
        seen.push_back(!IsWindowVisible(window) && !IsWindowEnabled(window));
        // The window is disabled already because it is hidden, so this changes what the record
        // remembers. Taking the invisible bit away next must then show the box but leave it
        // disabled.
        ChangeControlStyle(dialog, record, edit, 0, true, kCsDisabled);
        ChangeControlStyle(dialog, record, edit, 0, false, kCsInvisible);
        seen.push_back(IsWindowVisible(window) && !IsWindowEnabled(window));
        ChangeControlStyle(dialog, record, edit, 0, false, kCsDisabled);
        // The record is checked as well as the window: with both bits taken away again its style
        // has to be back at 0, which the next check and the caret checks further down start from.
        seen.push_back(IsWindowEnabled(window) && edit.style == 0);
        // A bit that the kind does not take changes nothing.
        seen.push_back(!ChangeControlStyle(dialog, record, edit, 0, true, kCsFlat) && edit.style == 0);
        // The default button moves.
        ChangeControlStyle(dialog, record, record[2], 2, true, kCsDefButton);
        // Three things have to move together: the record's pointer to its default button, bit 4 in
        // the state of the old button, which must go, and the same bit in the new one.
        seen.push_back(record.defaultButton == &record[2] && !(record[1].state & 4) && (record[2].state & 4));
        // The alignment just added wins; removing one leaves the other that the record still has.
        ControlRecord& label = record[3];
        const auto alignment = [&] { alignments.push_back(StyleOf(dialog, 3) & (SS_CENTER | SS_RIGHT)); };
        // The label starts with right. Adding centre shows centre; removing it falls back to
        // right; adding centre again and then removing right leaves centre; removing that leaves
        // neither, which is 0.
        ChangeControlStyle(dialog, record, label, 3, true, kCsCenter);
        alignment();
        ChangeControlStyle(dialog, record, label, 3, false, kCsCenter);
        alignment();
        ChangeControlStyle(dialog, record, label, 3, true, kCsCenter);
        ChangeControlStyle(dialog, record, label, 3, false, kCsRight);
        alignment();
        ChangeControlStyle(dialog, record, label, 3, false, kCsCenter);
        alignment();
        // A caret side added alone replaces the other; both added together are both kept.
        const auto caret = [&] { carets.push_back(edit.style & (kCsCurLeft | kCsCurRight)); };
        // The style is 0 here, so the three readings are left and right together, then right
        // alone, then left alone. They come from the record, not from the window.
        ChangeControlStyle(dialog, record, edit, 0, true, kCsCurLeft | kCsCurRight);
        caret();
        ChangeControlStyle(dialog, record, edit, 0, true, kCsCurRight);
        caret();
        ChangeControlStyle(dialog, record, edit, 0, true, kCsCurLeft);
        caret();
        Cancel(dialog);
    });
    CHECK(seen == std::vector<bool>{true, true, true, true, true});
    CHECK(alignments == std::vector<LONG>{SS_CENTER, SS_RIGHT, SS_CENTER, 0});
    CHECK(carets == std::vector<uint32_t>{kCsCurLeft | kCsCurRight, kCsCurRight, kCsCurLeft});
}

TEST_CASE("fonts and colours of the template") {
    TestHost host;
    const std::string script = Template(3, R"(
DBackground = `255|0|0`
D001 = `4,4,80,20,STATICTEXT,plain,DEFAULT,"",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,H0000FF`
D002 = `4,30,80,12,STATICTEXT,styled,DEFAULT,"Text",DEFAULT,2,DEFAULT,Arial|8192|1190|0,DEFAULT,DEFAULT`
D003 = D099
Dialog("D")
)");
    LOGFONTW font{};
    COLORREF dialogPixel = 0, staticPixel = 0;
    LookAt(host, script, [&](HWND dialog) {
        // Paints at once; without it the pixels read below could still be those from before the
        // first paint.
        UpdateWindow(dialog);
        const HDC dc = GetDC(dialog);
        // This point lies above the first control, which starts 4 dialog units down, so it shows
        // the dialog's own background.
        dialogPixel = GetPixel(dc, 150, 2);
        RECT area{};
        GetWindowRect(Control(dialog, 0), &area);
        // A RECT is passed as two points, which turns its corners from screen to client
        // coordinates, those that the dialog's device context uses. The text of this control is
        // empty, so no letter can cover the point read next.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
        staticPixel = GetPixel(dc, area.left + 3, area.top + 3);
        ReleaseDC(dialog, dc);
        // The font's description is copied out while the dialog is still up, so the checks after
        // the run do not depend on the font handle.
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(dialog, 1), WM_GETFONT, 0, 0)), sizeof font, &font);
        Cancel(dialog);
    });
    CHECK(dialogPixel == RGB(255, 0, 0));
    CHECK(staticPixel == RGB(0, 0, 255));
    // 8192 is 8 dialog units; style 1190 is underline, italic and weight 900.
    CHECK(font.lfHeight == -HIWORD(GetDialogBaseUnits()));
    CHECK(font.lfUnderline);
    CHECK(font.lfItalic);
    CHECK(!font.lfStrikeOut);
    CHECK(font.lfWeight == 900);
    CHECK(std::wstring(font.lfFaceName) == L"Arial");
}

TEST_CASE("a dialog without a position starts where the last one ended, or else in the middle") {
    TestHost host;
    const std::string script = Template(2, R"(
D001 = `4,4,40,14,PUSHBUTTON,ok,DEFAULT,"",1,1,@csdefbutton,DEFAULT,DEFAULT,DEFAULT`
D002 = D099
Dialog("D")
)");
    RECT first{}, second{};
    // Makes a step that stores the dialog's frame in the caller's rectangle and presses OK. The
    // inner function refers to that rectangle itself, so it stays valid after this one has
    // returned, as long as the rectangle lives.
    const auto okAndRemember = [](RECT& frame) {
        return [&frame](HWND dialog) {
            GetWindowRect(dialog, &frame);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        };
    };
    // This run has to come first: no dialog of this host has been given a position yet, so it
    // shows the centred case.
    RunWithSteps(host, script, {okAndRemember(first)});
    // Centred, the edges rounded down to whole dialog units.
    const int centreX = (GetSystemMetrics(SM_CXSCREEN) - (first.right - first.left)) / 2;
    const int centreY = (GetSystemMetrics(SM_CYSCREEN) - (first.bottom - first.top)) / 2;
    const LONG units = GetDialogBaseUnits();
    CHECK(first.left <= centreX);
    // The edge may lie less than one dialog unit before the exact centre. With base units 8 wide a
    // unit is 2 pixels, so the difference is 0 or 1; the lower bound of 1 keeps the comparison
    // meaningful if the division gives 0.
    CHECK(centreX - first.left < std::max(LOWORD(units) / 4, 1));
    CHECK(first.top <= centreY);
    CHECK(centreY - first.top < std::max(HIWORD(units) / 8, 1));
    // The position is kept in dialog units, so it comes back within a unit.
    RunWithSteps(host, "DX = 40\nDY = 24\n" + script, {okAndRemember(first)});
    // The run before set DX and DY and overwrote the first rectangle; this one sets neither, so it
    // must open where that one ended. The checks allow one dialog unit and a pixel for rounding.
    RunWithSteps(host, script, {okAndRemember(second)});
    CHECK(std::abs(second.left - first.left) <= LOWORD(units) / 4 + 1);
    CHECK(std::abs(second.top - first.top) <= HIWORD(units) / 8 + 1);
    // The position given in the script is converted like a size: 40 units with base units 8 wide
    // are 80 pixels.
    CHECK(first.left == MulDiv(40, LOWORD(units), 4));
}

TEST_CASE("live requests find their control by name in 6.2 and by number in 6.1") {
    TestHost host;
    for (const bool is61 : {false, true}) {
        CAPTURE(is61);
        // In 6.1 a definition has no name field, so D099 is written again without it. The later
        // DFormat replaces the one that Template has put in front.
        const std::string script = Template(
            2, is61 ? "DFormat = `TMDLGEDT,6.1`\nD099 = `150,130,40,14,PUSHBUTTON,DEFAULT,\"\",0,9,DEFAULT,DEFAULT,"
                      "DEFAULT,DEFAULT`\nD002 = `4,4,40,10,STATICTEXT,DEFAULT,\"Two\",DEFAULT,1,DEFAULT,DEFAULT,"
                      "DEFAULT,DEFAULT`\nD001 = D099\nDialog('D')"
                    : "D002 = `4,4,40,10,STATICTEXT,two,DEFAULT,\"Two\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,"
                      "DEFAULT`\nD001 = D099\nDialog('D')");
        std::vector<int> found;
        std::vector<Error> errors;
        LookAt(host, script, [&](HWND dialog) {
            Context& ctx = host.context();
            DialogRecord& record = RecordOf(dialog);
            for (const char* name : {"TWO", "2", "missing", "7"}) {
                ScopedCell argument(ctx);
                SetText(ctx, argument, std::string_view(name));
                // The index is meaningful if a control was returned; otherwise -1 is recorded.
                int index = -1;
                const ControlRecord* control = FindDialogControl(ctx, record, argument, index);
                found.push_back(control ? index : -1);
                errors.push_back(ctx.error.number);
                // Without this the error of one lookup would still stand at the next, and a
                // successful lookup could not be told from a failed one.
                ctx.ClearError();
            }
            Cancel(dialog);
        });
        // The static text is first in tab order, the Cancel button defined first comes second.
        if (is61) {
            // The number counts definitions, not tab places: "2" means D002, whose order 1 makes
            // it index 0. The words fail as numbers, and 7 is a number but beyond the two
            // controls.
            CHECK(found == std::vector<int>{-1, 0, -1, -1});
            CHECK(errors == std::vector<Error>{Error::NotConvertibleToNumber, Error::None,
                                               Error::NotConvertibleToNumber, Error::DialogBadControlNumber});
        } else {
            // "TWO" finds the control named two, so case does not matter. "2" is taken as a name
            // here, and no control has it.
            CHECK(found == std::vector<int>{0, -1, -1, -1});
            CHECK(errors ==
                  std::vector<Error>{Error::None, Error::ControlBadName, Error::ControlBadName, Error::ControlBadName});
        }
    }
}

TEST_CASE("a request that its control does not serve names the control in LastError") {
    TestHost host;
    // The procedure's request fails, which ends the dialog with the error standing.
    const std::string procedure = R"(
#DefineSubroutine Ask(handle, event, control, zero, information)
   if event == @deinit then DialogControlGet(handle, wanted, @dccheck)
   return @retdefault
#EndSubroutine
DProcedure = `Ask`
)";
    // The template holds just the edit box, without Cancel, as no step will press anything. The
    // variable wanted is set by the script and read inside the procedure, so the same procedure
    // can ask by name here and by number in the 6.1 script below.
    CHECK(host.Output(Template(
              1, procedure + "D001 = `4,4,40,10,EDITBOX,ed,v,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\n"
                             "wanted = 'ed'\nDialog('D')")) == "error 3975");
    CHECK(ReadSettingsIni("Dialog Template", "LastError", "") == "3975 (ed)");
    CHECK(host.Output(Template(1, procedure +
                                      "DFormat = `TMDLGEDT,6.1`\nD099 = `150,130,40,14,PUSHBUTTON,DEFAULT,\"\",0,9,"
                                      "DEFAULT,DEFAULT,DEFAULT,DEFAULT`\nD001 = `4,4,40,10,EDITBOX,v,DEFAULT,DEFAULT,"
                                      "3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`\nwanted = 1\nDialog('D')")) == "error 3975");
    CHECK(ReadSettingsIni("Dialog Template", "LastError", "") == "3975 (--> 1)");
    // A report view's requests: one without the fourth argument that names the row, a row that is no number, and a
    // key that is no text, which names the variable that held it. Each procedure has a name of its own, as the host
    // keeps the subroutines that its runs have defined.
    const struct {
        // The request is pasted in as the body of the procedure's if, so it may span several
        // lines, as the one that first makes the array does.
        const char* procedure;
        const char* request;
        const char* output;
        const char* lastError;
    } reportViewCases[] = {
        {"AskCheck", "DialogControlGet(handle, 'rv', @dccheck)", "error 3066", "3066 (or missing parenthesis)"},
        {"AskRow", "DialogControlGet(handle, 'rv', @dcitemtext, 'first')", "error 3057", "3057 ()"},
        {"SetKey", "keys = ArrDimension(2)\nDialogControlSet(handle, 'rv', @dccheck, keys)", "error 3820",
         "3820 (keys)"},
    };
    // Closes the if and the subroutine that the first part of the script opens for each case, then
    // defines the single report view and runs the dialog.
    const std::string after = R"(
   endif
   return @retdefault
#EndSubroutine
D001 = `4,4,100,40,REPORTVIEW,rv,v,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
v = ''
Dialog('D')
)";
    for (const auto& test : reportViewCases) {
        CAPTURE(test.request);
        const std::string procedure = test.procedure;
        const std::string before = "DProcedure = `" + procedure + "`\n#DefineSubroutine " + procedure +
                                   "(handle, event, control, zero, information)\n   if event == @deinit\n";
        CHECK(host.Output(Template(1, before + test.request + after)) == test.output);
        CHECK(ReadSettingsIni("Dialog Template", "LastError", "") == test.lastError);
    }
}

struct SentRequest {
    HWND dialog = nullptr;
    const ControlRequestRecord* request = nullptr;
    ValueCell* value = nullptr;
    // Starts at a value that a refusal does not give, so a 0 afterwards was written by the reply.
    DWORD_PTR answer = 99;
    LRESULT delivered = 0;
};

// Runs on the second thread and blocks until the dialog's thread has handled the message or five
// seconds have passed. The structure belongs to the test and has to outlive this thread.
DWORD WINAPI SendFromOtherThread(void* data) {
    auto& sent = *static_cast<SentRequest*>(data);
    sent.delivered = SendMessageTimeoutW(sent.dialog, DLGM_CONTROLSET, reinterpret_cast<WPARAM>(sent.request),
                                         reinterpret_cast<LPARAM>(sent.value), SMTO_NORMAL, 5000, &sent.answer);
    return 0;
}

// The records are addresses in the sender's memory; from another program they would point anywhere in this one.
TEST_CASE("a live request sent from another thread or posted is not answered") {
    TestHost host;
    const std::string script = R"(
DFormat = `TMDLGEDT,6.1`
DWidth = 100
DHeight = 60
DNumControls = 2
D001 = `8,8,60,12,CHECKBOX,bits,"Check",1,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D002 = `8,30,40,14,PUSHBUTTON,DEFAULT,"",0,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
bits = 0
Dialog('D')
)";
    ScopedCell control(host.context(), 1), value(host.context(), 1);
    // A complete request to check control 1 with the value 1. The box starts unchecked, as bits is
    // 0, so it would be seen to change if the request were carried out.
    const ControlRequestRecord request{sizeof(ControlRequestRecord), 2, &control,
                                       static_cast<int32_t>(ControlRequest::Check), nullptr};
    SentRequest sent{nullptr, &request, &value};
    HANDLE thread = nullptr;
    // Starts as true, so the check after the run also fails if the step that reads the box never
    // ran.
    bool checked = true;
    RunWithSteps(host, script,
                 {[&](HWND dialog) {
                      sent.dialog = dialog;
                      // Starting and waiting are separate steps; the first returns as soon as the
                      // thread exists.
                      thread = CreateThread(nullptr, 0, SendFromOtherThread, &sent, 0, nullptr);
                  },
                  [&](HWND dialog) {
                      // The message is taken while this thread looks for messages.
                      MSG message;
                      // A plain wait would block the dialog's thread, and the message could not be
                      // delivered before the sender gave up. PeekMessageW lets messages sent from
                      // other threads in, and PM_NOREMOVE leaves the posted ones in the queue.
                      while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
                          PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
                          Sleep(1);
                      }
                      checked = IsDlgButtonChecked(dialog, 100) == BST_CHECKED;
                      Cancel(dialog);
                  }});
    CloseHandle(thread);
    // Nonzero means the message was handled and did not time out, so the 0 in the answer is the
    // dialog's reply.
    CHECK(sent.delivered != 0);
    CHECK(sent.answer == 0);
    CHECK_FALSE(checked);

    // Posted, even by the dialog's own thread, the request reaches the window through a message loop.
    checked = true;
    RunWithSteps(host, script,
                 {[&](HWND dialog) {
                      // The addresses stay good until the message is taken, as the request and its
                      // cells live in the test, outside the run. The box is read in a later step,
                      // since a posted message has had no effect when this call returns.
                      PostMessageW(dialog, DLGM_CONTROLSET, reinterpret_cast<WPARAM>(&request),
                                   reinterpret_cast<LPARAM>(&value));
                  },
                  [&](HWND dialog) {
                      checked = IsDlgButtonChecked(dialog, 100) == BST_CHECKED;
                      Cancel(dialog);
                  }});
    CHECK_FALSE(checked);
}

void Choose(HWND dialog, int index, const wchar_t* entry) {
    const HWND list = Control(dialog, index);
    // Searches the whole list from its start. An entry that is not there gives -1, and selecting
    // -1 clears the selection, which the test with b.log relies on to press OK without a file.
    const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry));
    SendMessageW(list, LB_SETCURSEL, at, 0);
}

// The list's entries as shown, its folders and drives in brackets among them.
std::vector<std::string> AllEntries(HWND dialog, int index) {
    const HWND list = Control(dialog, index);
    std::vector<std::string> entries;
    // If the window is no list box or is missing, the count is not positive and the result is
    // empty. An entry has to fit in MAX_PATH characters, as LB_GETTEXT is not told the buffer's
    // size.
    for (LRESULT at = 0, count = SendMessageW(list, LB_GETCOUNT, 0, 0); at < count; ++at) {
        wchar_t entry[MAX_PATH] = L"";
        SendMessageW(list, LB_GETTEXT, at, reinterpret_cast<LPARAM>(entry));
        entries.push_back(Narrow(entry));
    }
    return entries;
}

// The files alone.
std::vector<std::string> Entries(HWND dialog, int index) {
    std::vector<std::string> entries = AllEntries(dialog, index);
    // Folders and drives are told from files by the leading bracket alone, so test files must not
    // have names that start with one.
    std::erase_if(entries, [](const std::string& entry) { return entry.starts_with('['); });
    return entries;
}

// Needs the OK button to be third in the tab order. Being posted, the click takes effect after the
// step has returned, so its outcome is looked at in the next step.
void ClickOk(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(100 + 2, BN_CLICKED), reinterpret_cast<LPARAM>(Control(dialog, 2)));
}

// The path text is transparent: only a repaint of the dialog behind it clears the old path.
TEST_CASE("a new mask typed for the file list repaints the dialog behind its path text") {
    TestHost host;
    const std::string script = Template(5, R"(
D001 = `4,4,90,80,FILELISTBOX,files,chosen,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D002 = `100,4,90,12,EDITBOX,mask,chosen,"",DEFAULT,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D003 = `100,20,40,14,PUSHBUTTON,ok,DEFAULT,"",1,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D004 = `4,90,190,12,VARYTEXT,path,chosen,"",DEFAULT,4,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D005 = D099
chosen = ""
Dialog("D")
)");
    bool repainted = false;
    RunWithSteps(host, script, {[&](HWND dialog) {
                     // Clears what is still to be painted from opening the dialog, so that the
                     // area found below comes from the click.
                     UpdateWindow(dialog);
                     SetWindowTextW(Control(dialog, 1), L"*.txt");
                     // Sent, not posted: the new mask has been dealt with when this returns, and
                     // the area to repaint can be read before a paint message empties it.
                     SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(100 + 2, BN_CLICKED),
                                  reinterpret_cast<LPARAM>(Control(dialog, 2)));
                     RECT path{}, pending{}, both{};
                     GetWindowRect(Control(dialog, 3), &path);
                     MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&path), 2);
                     GetUpdateRect(dialog, &pending, FALSE);
                     // The overlap has to equal the path's whole rectangle; a pending area that
                     // covers just part of it would leave pieces of the old path.
                     repainted = IntersectRect(&both, &path, &pending) && EqualRect(&both, &path);
                     Cancel(dialog);
                 }});
    CHECK(repainted);
}

TEST_CASE("the file list stays open for a new mask, a directory or no file, and ends with a chosen file") {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / "tav_file_list_test";
    // Clears what an interrupted run may have left, so that the list holds just the files made
    // here.
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    for (const char* name : {"a.txt", "b.log", "sub/c.txt"}) WriteTestFile((folder / name).string().c_str(), "x");
    fs::current_path(folder);

    TestHost host;
    // The list, its edit box and its path text share the variable; then OK.
    const std::string script = Template(4, R"(
D001 = `4,4,90,80,FILELISTBOX,files,chosen,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D002 = `100,4,90,12,EDITBOX,mask,chosen,"",DEFAULT,2,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D003 = `100,20,40,14,PUSHBUTTON,ok,DEFAULT,"",1,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D004 = D099
chosen = ""
Echo(Dialog("D"))
Echo(chosen)
)");
    std::vector<std::vector<std::string>> shown;
    std::string edit;
    // The steps trace one dialog. It lists both files; the mask *.txt leaves a.txt; OK without a
    // selection keeps it open; choosing [sub] moves into that folder, where the mask still holds
    // and c.txt is found; choosing that ends the dialog with 1.
    const std::string output = RunWithSteps(host, script,
                                            {[&](HWND dialog) {
                                                 shown.push_back(Entries(dialog, 0));
                                                 SetWindowTextW(Control(dialog, 1), L"*.txt");
                                                 ClickOk(dialog);
                                             },
                                             [&](HWND dialog) {
                                                 shown.push_back(Entries(dialog, 0));
                                                 Choose(dialog, 0, L"b.log");  // not in the list any more
                                                 ClickOk(dialog);
                                             },
                                             [&](HWND dialog) {
                                                 Choose(dialog, 0, L"[sub]");
                                                 ClickOk(dialog);
                                             },
                                             [&](HWND dialog) {
                                                 shown.push_back(Entries(dialog, 0));
                                                 edit = WindowText(Control(dialog, 1));
                                                 Choose(dialog, 0, L"c.txt");
                                                 ClickOk(dialog);
                                             }});
    // Read before the next line puts the old directory back, as the dialog is expected to leave
    // the process in the chosen folder.
    const fs::path ended = fs::current_path();
    // Has to come before the folder is removed, since Windows does not delete a process's current
    // directory. Both come before the checks, so a failed REQUIRE does not skip them.
    fs::current_path(before);
    fs::remove_all(folder);

    CHECK(output == "1|c.txt");
    REQUIRE(shown.size() == 3);
    CHECK(shown[0] == std::vector<std::string>{"a.txt", "b.log"});
    CHECK(shown[1] == std::vector<std::string>{"a.txt"});
    CHECK(shown[2] == std::vector<std::string>{"c.txt"});
    CHECK(Lowercase(edit) == "*.txt");
    CHECK(ended.filename() == "sub");
}

TEST_CASE("the file list trusts the system's matching in file-matching mode 1") {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / "tav_file_list_mode_test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteTestFile((folder / "page.html").string().c_str(), "x");
    fs::current_path(folder);

    TestHost host;
    // The system's search finds page.html for *.htm; the own rule compares the extensions whole.
    const std::string dialog = Template(2, R"(
D001 = `4,4,90,80,FILELISTBOX,files,mask,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D002 = D099
mask = "*.htm"
Dialog("D")
)");
    std::vector<std::vector<std::string>> shown;
    const Step look = [&](HWND window) {
        shown.push_back(Entries(window, 0));
        Cancel(window);
    };
    // The run with the default mode goes first, so the IntControl call of the second cannot affect
    // it; both use the same host and the same step.
    LookAt(host, dialog, look);
    LookAt(host, "IntControl(91, 1, 0, 0, 0)\n" + dialog, look);
    fs::current_path(before);
    fs::remove_all(folder);

    REQUIRE(shown.size() == 2);
    CHECK(shown[0].empty());
    CHECK(shown[1] == std::vector<std::string>{"page.html"});
}

TEST_CASE("an item box without its variable shows so in source order, and the dialog runs") {
    TestHost host;
    std::vector<std::string> shown;
    // Cancelling goes on at the label :cancel, while exit keeps any other ending away from the
    // Echo. The output [] therefore shows both that the dialog was cancelled and that the variable
    // exists by then and is empty.
    const std::string output = LookAt(host, Template(2, R"(
D001 = `4,4,90,80,ITEMBOX,items,Missing,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D002 = D099
Dialog("D")
exit
:cancel
Echo("[" : missing : "]")
)"),
                                      [&](HWND dialog) {
                                          shown = AllEntries(dialog, 0);
                                          Cancel(dialog);
                                      });
    CHECK(shown == std::vector<std::string>{"Error:", "Missing", "not defined."});
    CHECK(output == "[]");
}

TEST_CASE("a file list at a drive's root has no parent entry, and the drives come last") {
    namespace fs = std::filesystem;
    // The script's DirChange moves the whole process to the root of C:, so the directory is kept
    // here and restored after the run.
    const fs::path before = fs::current_path();
    TestHost host;
    std::vector<std::string> shown;
    LookAt(host, Template(2, R"(
D001 = `4,4,90,80,FILELISTBOX,files,mask,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D002 = D099
mask = "*.*"
DirChange("C:\")
Dialog("D")
)"),
           [&](HWND dialog) {
               shown = AllEntries(dialog, 0);
               Cancel(dialog);
           });
    fs::current_path(before);
    CHECK(std::ranges::find(shown, "[..]") == shown.end());
    const auto firstDrive =
        std::ranges::find_if(shown, [](const std::string& entry) { return entry.starts_with("[-"); });
    REQUIRE(firstDrive != shown.end());
    // Something has to stand before the drives, so the root of C: must have at least one file or
    // folder to list.
    CHECK(firstDrive != shown.begin());
    CHECK(std::find(firstDrive, shown.end(), "[-c-]") != shown.end());
    // From the first drive on, the list may hold nothing but drives, each a letter between [- and
    // -], five characters in all.
    CHECK(std::all_of(firstDrive, shown.end(), [](const std::string& entry) {
        return entry.size() == 5 && entry.starts_with("[-") && entry.ends_with("-]");
    }));
}

TEST_CASE("a calendar takes its value and limits, and shows the value before a bad limit is refused") {
    TestHost host;
    const std::string script = Template(2, R"(
D001 = `4,4,150,100,CALENDAR,cal,day,DEFAULT,DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
D002 = D099
Dialog("D")
)");
    SYSTEMTIME shown{}, limits[2]{};
    LRESULT limited = 0;
    Error error = Error::None;
    LookAt(host, script, [&](HWND dialog) {
        Context& ctx = host.context();
        // The three parts are the value, the lower limit and the upper limit, separated by bars.
        CHECK(SetDateControlValue(ctx, "2020:01:15|2020:01:01|2020:12:31", RecordOf(dialog)[0]));
        // The limits are read before the second call, so they are those of the call that
        // succeeded.
        limited = SendMessageW(Control(dialog, 0), MCM_GETRANGE, 0, reinterpret_cast<LPARAM>(limits));
        // The second part is no date, so the call fails; the error is read and cleared in this
        // step, so it does not stay with the running script.
        CHECK_FALSE(SetDateControlValue(ctx, "2020:01:15|someday", RecordOf(dialog)[0]));
        error = ctx.error.number;
        ctx.ClearError();
        SendMessageW(Control(dialog, 0), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&shown));
        Cancel(dialog);
    });
    CHECK(limited == (GDTR_MIN | GDTR_MAX));
    CHECK(limits[0].wYear == 2020);
    CHECK(limits[0].wMonth == 1);
    CHECK(limits[1].wYear == 2020);
    CHECK(limits[1].wMonth == 12);
    CHECK(error == Error::DialogBadTime);
    CHECK(shown.wYear == 2020);
    CHECK(shown.wMonth == 1);
    CHECK(shown.wDay == 15);
}

TEST_CASE("a date picker's format is measured whole") {
    TestHost host;
    // No dialog is run: a record with a kind and a format text is enough for measuring.
    ControlRecord picker;
    picker.kind = ControlKind::DateTime;
    // Longer than a path, but short enough for Wine's own formatter, which breaks at about 270 characters.
    picker.text = L"'" + std::wstring(262, L'a') + L"'";
    SIZE size{};
    REQUIRE(MeasureDateTimeControl(host.context(), picker, GetDesktopWindow(), size));
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE letters{};
    // The quotes mark the letters as literal text in a date format and are not shown, so the 262
    // letters between them are measured. With the quotes the format has 264 characters, more than
    // MAX_PATH.
    GetTextExtentPoint32W(dc, picker.text.c_str() + 1, 262, &letters);
    // The old font goes back before the context is released; the stock font is not ours to delete.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    CHECK(size.cx > letters.cx);
}

// ButtonNames arms a narrow and a wide copy; the dialog's buttons go by the narrow one.
TEST_CASE("an OK button without text takes the names that no narrow box has used up") {
    TestHost host;
    // The procedure echoes at @deinit alone, so each dialog that runs adds one title to the
    // output.
    const std::string dialog = R"(
#DefineSubroutine Names(handle, event, control, zero, information)
   if event == @deinit then Echo(DialogControlGet(handle, "ok", @dctitle))
   return 1
#EndSubroutine
DFormat = `TMDLGEDT,6.2`
DWidth = 100
DHeight = 60
DProcedure = `Names`
DNumControls = 1
D001 = `8,8,40,14,PUSHBUTTON,ok,DEFAULT,"",1,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT`
Dialog("D")
)";
    const auto shown = [&](const std::string& before) {
        // The driver has to live through the whole run, as it presses the button of the box that
        // the extra line opens. That line stands between ButtonNames and the dialog, so its box
        // gets at the names first.
        const BoxDriver boxes({Pressing(IDOK)});
        return host.Output("ButtonNames('&Go', '&Stop')\n" + before + dialog);
    };
    CHECK(shown("") == "&Go");
    CHECK(shown("AskItemList('t', 'a', '', 0, 2)\n") == "&Go");  // a wide box
    CHECK(shown("ItemSelect('t', 'a', '')\n") == "&Ok");         // a narrow one
    // The dialog uses up the narrow copy itself.
    CHECK(host.Output("ButtonNames('&Go', '&Stop')\n" + dialog + "Dialog('D')\n") == "&Go|&Ok");
}

}  // namespace
}  // namespace tav::test
