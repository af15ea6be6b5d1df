// The REPORTVIEW as a control of a dialog: its constructor, its notifications and its value when the dialog ends.
#include <commctrl.h>

#include "dialogs/controls.h"
#include "dialogs/dialog_window.h"
#include "dialogs/live_requests.h"
#include "dialogs/template.h"
#include "engine/variables.h"

namespace tav {

bool CreateReportView(DialogRecord& dialog, int index, HWND window) {
    // The subclass installed below keeps the address of this record's menu field, so the record
    // must not move while the window exists.
    ControlRecord& control = dialog[index];
    // A second call finds the window and does nothing, so the view is not filled twice.
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    // The list view class must be registered before a window of it can be made. The flag limits
    // this to once per dialog and is set only after success.
    if (!dialog.listViewReady) {
        const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
        if (!InitCommonControlsEx(&classes)) return DialogFail(ctx, Error::ControlNeedsCommonControls);
        dialog.listViewReady = true;
    }
    const DWORD style = BaseControlStyle(control, WS_CHILD | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS);
    const std::wstring title = dialog.Is61() ? Widen(Format("Details %d", control.number), ctx.options.codePage)
                                             : Widen(control.name, ctx.options.codePage);
    const HWND made = CreateControlWindow(dialog, WS_EX_CLIENTEDGE, control, title.c_str(), style, window, index);
    if (!made) return ControlWindowFailed(ctx, "ReportView");
    SetDefaultGuiFont(made, control);
    // Recorded before the fill, so a failure further down returns false with the window still
    // noted in its record.
    control.window = made;
    DWORD extended = 0;
    if (control.style & kCsGrid) extended |= LVS_EX_GRIDLINES;
    if (control.style & kCsFullSel) extended |= LVS_EX_FULLROWSELECT;
    if (control.style & kCsCheckBox) extended |= LVS_EX_CHECKBOXES;
    // The first value is the mask of bits to change, so only the wanted styles are switched on and
    // the others stay as they are.
    SendMessageW(made, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    // The subclass goes on first here, so that the fills below pass it as every later setting does.
    InstallReportViewSubclass(made, &control.menu);

    const ReportViewCall view = ReportViewOf(dialog, control);
    // A text of the control names a file to fill the view from; without one the rows come from the
    // control's variable.
    if (control.hasText && !control.narrowText.empty()) {
        if (!FillReportViewFromFile(view, control.narrowText.c_str())) return false;
    } else if (!FillReportViewFromVariable(view, control.variable)) {
        // A fill can fail in two ways. With an error in the context the dialog cannot be made;
        // without one the variable merely holds nothing usable, and the view shows a message in
        // its rows.
        if (ctx.Failed()) return false;
        // Clears whatever columns were already there, because the message needs exactly one.
        DeleteAllColumns(made);
        InsertReportColumns(view, 1, nullptr);
        SendMessageW(made, LVM_DELETEALLITEMS, 0, 0);
        for (const std::wstring& line : {std::wstring(L"Error:"), Widen(control.variable, ctx.options.codePage),
                                         std::wstring(L"not defined or"), std::wstring(L"not an array with elements.")})
            AppendRow(made, line);
    }
    // A variable without a value gets an empty array, also when the rows came from a file.
    if (!VariableHasValue(ctx, control.variable)) {
        ArrayRef empty = CreateMyArray(ctx, {0});
        if (!empty) return DialogFail(ctx, Error::ArrayAccess, control.variable);
        if (!SetVar(ctx, control.variable, std::move(empty))) return false;
    }
    if (control.textColor != -1) SendMessageW(made, LVM_SETTEXTCOLOR, 0, control.textColor);
    if (control.backColor != -1) {
        // One message colours the empty area and the other the ground behind the texts, so both
        // are needed for an even surface.
        SendMessageW(made, LVM_SETBKCOLOR, 0, control.backColor);
        SendMessageW(made, LVM_SETTEXTBKCOLOR, 0, control.backColor);
    }
    return true;
}

namespace {

// The row information of an event: the row's key.
bool RaiseRowEvent(DialogRecord& dialog, HWND window, int index, DialogEvent event, int32_t row) {
    ScopedCell information(dialog.ctx);
    // Without a key no event is raised, and the caller learns this from false.
    if (!GetRowKey(ReportViewOf(dialog, dialog[index]), row, information)) return false;
    RaiseDialogEvent(dialog, window, event, index, &information);
    return true;
}

bool Enabled(const DialogRecord& dialog, DialogEvent event) {
    return dialog.eventEnabled[static_cast<int>(event)] != 0;
}

LRESULT OnEndLabelEdit(DialogRecord& dialog, HWND window, int index, const NMLVDISPINFOW& edit) {
    Context& ctx = dialog.ctx;
    if (Enabled(dialog, DialogEvent::ReportText)) {
        // No text means that the user cancelled the edit. The event then carries the row's key in
        // place of the new text.
        if (edit.item.pszText) {
            // Only the event's copy loses its trailing blanks; the list view's record is not
            // altered.
            std::wstring_view text = edit.item.pszText;
            while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
            ScopedCell information(ctx);
            if (!SetText(ctx, information, text)) {
                DialogFail(ctx, Error::OutOfStringMemory);
            } else {
                RaiseDialogEvent(dialog, window, DialogEvent::ReportText, index, &information);
            }
        } else {
            RaiseRowEvent(dialog, window, index, DialogEvent::ReportText, edit.item.iItem);
        }
    }
    // The event may have ended the dialog, so this is tested before the control's record is
    // fetched again.
    if (dialog.ended) return FALSE;
    ControlRecord& control = dialog[index];
    // The lowest bit asks for the edit to be refused. It is cleared at once and so counts for one
    // edit only; FALSE makes the list view keep the old text.
    if (control.state & 1) {
        control.state &= ~1;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

LRESULT OnReportViewNotify(DialogRecord& dialog, HWND window, int index, const NMHDR& header) {
    ControlRecord& control = dialog[index];
    // Handled ahead of the tests for report mode and an ended dialog, so the cells keep their
    // colours whatever those say.
    if (header.code == NM_CUSTOMDRAW) {
        // The const has to go because the drawing code writes its colours into this record, where
        // the list view picks them up.
        auto& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header));
        const LRESULT answer = ReportViewCustomDraw(ReportViewOf(dialog, control), draw);
        return answer;
    }
    const bool report = IsReportMode(control);
    // For this notification a nonzero answer forbids the edit, so labels can be edited only in
    // report mode.
    if (header.code == LVN_BEGINLABELEDITW) return !report;
    if (!report || dialog.ended) return 0;
    switch (header.code) {
        case LVN_ENDLABELEDITW: {
            const LRESULT answer =
                OnEndLabelEdit(dialog, window, index, reinterpret_cast<const NMLVDISPINFOW&>(header));
            return answer;
        }
        case LVN_COLUMNCLICK: {
            const int column = reinterpret_cast<const NMLISTVIEW&>(header).iSubItem;
            if (Enabled(dialog, DialogEvent::ReportHeaderClick)) {
                // The event counts columns from 1, while the sort below takes the index from 0.
                ScopedCell information(dialog.ctx, column + 1);
                RaiseDialogEvent(dialog, window, DialogEvent::ReportHeaderClick, index, &information);
            }
            // Tested again because the event just raised may have ended the dialog.
            if (!dialog.ended && (control.style & (kAscendingSort | kDescendingSort)))
                SortReportView(ReportViewOf(dialog, control), column);
            return 0;
        }
        case LVN_ITEMCHANGED: {
            const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
            // Only state changes count: the item parameters change while the view sorts.
            if (!(change.uChanged & LVIF_STATE)) return 0;
            // Only a new state with the selection in it counts, so deselecting a row raises no
            // ReportSelect. If one change both selects a row and alters its check box,
            // ReportSelect wins when it is enabled.
            if (Enabled(dialog, DialogEvent::ReportSelect) && (change.uNewState & LVIS_SELECTED)) {
                RaiseRowEvent(dialog, window, index, DialogEvent::ReportSelect, change.iItem);
            } else if (Enabled(dialog, DialogEvent::ReportCheck) &&
                       ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) &&
                       (SendMessageW(control.window, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES)) {
                // Bits 12 to 15 hold the number of the state image: 0x1000 gives 1 for an empty
                // box and 0x2000 gives 2 for a ticked one. Image 0 means no box and raises
                // nothing.
                const UINT image = (change.uNewState & LVIS_STATEIMAGEMASK) >> 12;
                if (image == 1 || image == 2)
                    RaiseRowEvent(dialog, window, index, DialogEvent::ReportCheck, change.iItem);
            }
            return 0;
        }
        case NM_DBLCLK:
            if (Enabled(dialog, DialogEvent::ReportDoubleClick))
                RaiseRowEvent(dialog, window, index, DialogEvent::ReportDoubleClick,
                              reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
            return 0;
        default: return 0;
    }
}

// Passes the same variable that CreateReportView fills the view from or gives an empty array, even
// if the rows came from a file.
bool CollectReportView(DialogRecord& dialog, ControlRecord& control) {
    return CollectReportViewValue(ReportViewOf(dialog, control), control.variable);
}

}  // namespace tav
