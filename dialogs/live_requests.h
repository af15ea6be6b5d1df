// The live requests of a running dialog: DialogProcOptions, DialogControlSet, DialogControlGet, DialogControlState
// and DialogObject. Each built-in sends one private message with a record on its own stack to the dialog window,
// whose procedure hands it to the matching handler here; the handler works on the dialog's records and windows and
// answers before the built-in returns. Every failure leaves the dialog running with the error pending.
#pragma once

#include "dialogs/records.h"
#include "dialogs/report_view.h"

namespace tav {

// The @dc requests of DialogControlSet and DialogControlGet.
enum class ControlRequest : int32_t {
    Check = 1,
    Dot = 2,
    Text = 3,
    Title = 4,
    Contents = 5,
    Select = 6,
    Date = 7,
    Spin = 8,
    TabStop = 9,
    Scroll = 10,
    BackColor = 11,
    Bitmap = 12,
    TextColor = 13,
    AddItem = 14,
    RemoveItem = 15,
    GroupDot = 16,
    Position = 17,
    MenuNames = 18,
    Handle = 19,
    HeaderText = 20,
    ColumnWidth = 21,
    AppendColumn = 22,
    RemoveColumn = 23,
    Find = 24,
    CancelEdit = 25,
    GetChecked = 26,
    ColumnFormat = 27,
    Format = 28,
    ItemColor = 29,
    ItemRow = 30,
    ItemText = 31,
};

// The @dcs requests of DialogControlState.
enum class StateRequest : int32_t {
    SetFocus = 1,
    GetStyle = 2,
    AddStyle = 3,
    RemoveStyle = 4,
    GetFocus = 5,
    MouseOver = 6
};

// The @do requests of DialogObject.
enum class ObjectRequest : int32_t { AddEvent = 1, RemoveEvent = 2, GetObject = 3, GetPicture = 4 };

// Options of DialogProcOptions besides the event codes.
enum ProcOption : int32_t {
    kOptionDisable = 1000,
    kOptionBackground = 1001,
    kOptionSystemMenu = 1002,
    kOptionTitle = 1003,
    kOptionControlName = 1004,
    kOptionControlNumber = 1005,
    kOptionControlWindow = 1006,
    kOptionClientSize = 1007,
};

// The records of the messages; the sizes are checked by the receiver.
struct ControlRequestRecord {
    uint32_t size = sizeof(ControlRequestRecord);
    int32_t controlArgument = 2;  // its place among the built-in's arguments
    const ValueCell* control;
    int32_t request;
    const ValueCell* extra;  // DialogControlGet's fourth argument, null when omitted
};
struct StateReplyRecord {
    uint32_t size = sizeof(StateReplyRecord);
    const char* style;
    ValueCell* result;
};
struct ObjectRequestRecord {
    uint32_t size = sizeof(ObjectRequestRecord);
    int32_t request;
    const ValueCell* argument4;  // null when omitted
    const ValueCell* argument5;
    ValueCell* result;
};

// What the dialog window answers to DLGM_PROCOPTIONS up to DLGM_OBJECT.
LRESULT OnLiveRequest(DialogRecord& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The handlers. DLGM_PROCOPTIONS leaves a text answer in the argument cell and answers 1.
LRESULT ProcessDialogProcOptions(DialogRecord& dialog, HWND window, int32_t option, ValueCell& argument);
int32_t ProcessDialogControlSet(DialogRecord& dialog, HWND window, const ControlRequestRecord& request,
                                ValueCell& value);
bool ProcessDialogControlGet(DialogRecord& dialog, HWND window, const ControlRequestRecord& request, ValueCell& result);
void ProcessDialogControlState(DialogRecord& dialog, HWND window, const ControlRequestRecord& request,
                               StateReplyRecord& reply);
void ProcessDialogObject(DialogRecord& dialog, HWND window, const ControlRequestRecord& request,
                         ObjectRequestRecord& object);

// ---- Shared by the handlers

// A REPORTVIEW whose window is in report mode; the report routines serve only these.
bool IsReportMode(const ControlRecord& control);
ReportViewCall ReportViewOf(DialogRecord& dialog, ControlRecord& control);
// The edit of a spinner, else the control's own window.
HWND FocusWindowOf(const ControlRecord& control);
// "DEFAULT" or the colour as three decimal fields.
std::string ColorAnswer(int32_t color);
// A request that the control's kind does not serve.
inline bool Unsupported(Context& ctx) { return ctx.Fail(Error::DialogRequestUnsupported); }
// What "not supported by control" names: the control's number in 6.1, its name in 6.2.
std::string UnsupportedDetail(const DialogRecord& dialog, const ControlRecord& control);
// After a control request failed: 3974 and 3975 go into LastError with the request's or the control's number or
// name; other errors were recorded where they were raised.
void RecordRequestError(Context& ctx, const DialogRecord& dialog, const ControlRecord& control, int32_t request);
// Invalidates the control's area in the dialog, which repaints what lies behind a transparent control.
void InvalidateInDialog(HWND dialogWindow, const ControlRecord& control, bool update);

}  // namespace tav
