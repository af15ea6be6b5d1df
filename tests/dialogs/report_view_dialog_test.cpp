// A report view in a running dialog: its events reach the procedure with their row keys, a header click sorts,
// a label edit can be dropped, and the selected rows are written back. Driven from a thread timer.
#include "tests/support/test_host.h"

#include <commctrl.h>

#include "tests/support/window_driver.h"

namespace tav::test {
namespace {

using ViewStep = std::function<void(HWND dialog, HWND view)>;

// Runs the script with one step per tick on the dialog and its report view.
std::string RunWithViewSteps(TestHost& host, const std::string& script, const std::vector<ViewStep>& steps) {
    std::vector<Step> onDialog;
    for (const ViewStep& step : steps)
        onDialog.push_back([step](HWND dialog) { step(dialog, GetDlgItem(dialog, 100)); });
    return RunWithSteps(host, script, std::move(onDialog));
}

void SetState(HWND view, int row, UINT state, UINT mask) {
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(view, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

LRESULT Notify(HWND dialog, HWND view, NMHDR& header, UINT code) {
    header.hwndFrom = view;
    header.idFrom = 100;
    header.code = code;
    return SendMessageW(dialog, WM_NOTIFY, 100, reinterpret_cast<LPARAM>(&header));
}

LRESULT EndEdit(HWND dialog, HWND view, int row, const wchar_t* text) {
    NMLVDISPINFOW edit{};
    std::wstring copy = text ? text : L"";
    edit.item.iItem = row;
    edit.item.pszText = text ? copy.data() : nullptr;
    return Notify(dialog, view, edit.hdr, LVN_ENDLABELEDITW);
}

const char kScript[] = R"(
#DefineSubroutine Proc(handle, event, control, zero, information)
   if event == @deinit
      for e = 18 to 22
         DialogProcOptions(handle, e, 1)
      next
      return @retdefault
   endif
   Echo(event : ":" : control : ":" : information)
   if event == @dervitext && information == "veto" then DialogControlSet(handle, "rv", @dccanceledit, 1)
   return @retdefault
#EndSubroutine
rows = ArrDimension(4, 2)
rows[0,0] = "pear"
rows[0,1] = 10
rows[1,0] = "apple"
rows[1,1] = 9
rows[2,0] = "plum"
rows[2,1] = 100
rows[3,0] = "fig"
rows[3,1] = 7
RFormat = `TMDLGEDT,6.2`
RWidth = 200
RHeight = 120
RProcedure = `Proc`
RNumControls = 1
R001 = `8,8,180,80,REPORTVIEW,rv,rows,DEFAULT,DEFAULT,1,@cscolcheck|@cscoledit|@csasort,DEFAULT,DEFAULT,DEFAULT`
Echo(Dialog("R"))
Echo(ArrInfo(rows, 1) : ":" : rows[0,0] : ":" : rows[0,1])
)";

TEST_CASE("a report view's events carry row keys, and the selected rows are written back") {
    TestHost host;
    LRESULT keptEdit = -1, droppedEdit = -1, headerSorted = 0;
    std::wstring firstAfterSort;
    std::vector<ViewStep> steps = {
        [](HWND, HWND view) { SetState(view, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); },
        [](HWND, HWND view) { SetState(view, 0, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK); },
        [&](HWND dialog, HWND view) {
            NMLISTVIEW click{};
            click.iItem = -1;
            click.iSubItem = 1;
            headerSorted = Notify(dialog, view, click.hdr, LVN_COLUMNCLICK) == 0;
            wchar_t text[16] = L"";
            LVITEMW item{};
            item.pszText = text;
            item.cchTextMax = 16;
            SendMessageW(view, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
            firstAfterSort = text;
        },
        [&](HWND dialog, HWND view) {
            keptEdit = EndEdit(dialog, view, 0, L"ripe  ");
            droppedEdit = EndEdit(dialog, view, 0, L"veto");
        },
        [](HWND dialog, HWND view) { EndEdit(dialog, view, 2, nullptr); },
        [](HWND dialog, HWND view) {
            NMITEMACTIVATE click{};
            click.iItem = 3;
            Notify(dialog, view, click.hdr, NM_DBLCLK);
            click.iItem = -1;
            Notify(dialog, view, click.hdr, NM_DBLCLK);
        },
        [](HWND dialog, HWND) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
    };
    const std::string output = RunWithViewSteps(host, kScript, steps);

    // Sorted by name at first: apple, fig, pear, plum; then by count: fig 7, apple 9, pear 10, plum 100.
    CHECK(output == "18:rv:fig|20:rv:apple|22:rv:2|21:rv:ripe|21:rv:veto|21:rv:pear|19:rv:plum|19:rv:|1|1:fig:7");
    CHECK(headerSorted);
    CHECK(firstAfterSort == L"fig");
    CHECK(keptEdit == TRUE);
    CHECK(droppedEdit == FALSE);
}

TEST_CASE("a procedure that ends the dialog inside a view's notification leaves the view to finish it first") {
    TestHost host;
    std::string script = kScript;
    // The header click ends the dialog: the view is not sorted any more, and the window goes only afterwards.
    script.replace(script.find("   return @retdefault\n#EndSubroutine"), 0,
                   "   if event == @dervhclick then return 6\n");
    bool windowStayed = false;
    std::vector<ViewStep> steps = {
        [&](HWND dialog, HWND view) {
            NMLISTVIEW click{};
            click.iItem = -1;
            click.iSubItem = 1;
            Notify(dialog, view, click.hdr, LVN_COLUMNCLICK);
            windowStayed = IsWindow(dialog) && IsWindow(view);
            // Nothing more reaches the procedure.
            EndEdit(dialog, view, 0, L"late");
        },
    };
    const std::string output = RunWithViewSteps(host, script, steps);
    // Nothing was selected, so the variable holds an empty array, which the last line cannot index.
    CHECK(output == "22:rv:2|6|error 1710");
    CHECK(windowStayed);
}

}  // namespace
}  // namespace tav::test
