// The window of a 6.x dialog and its modal loop. The window keeps its DialogRecord in the window data at byte 8;
// a dialog ends by destroying its window (at once, or through a posted DLGM_DEFERDESTROY after the notification
// that ended it), and its loop ends on the record's own `running` flag, so that a nested dialog or a pump elsewhere
// cannot end or keep the wrong loop.
#pragma once

#include "dialogs/records.h"
#include "engine/user_functions.h"

namespace tav {

// The window timer behind the dialog's timer event.
inline constexpr UINT_PTR kDialogTimerId = 1;

LRESULT CALLBACK MyDialogWndProc3(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

int32_t RunDialog6(Context& ctx, int32_t format);

// Orders the tab order around group boxes and makes every control's window.
bool CreateDialogControls(DialogRecord& dialog, HWND window);

// Writes every control's value into its variable. False when the dialog stays open (the file list has moved) or
// memory failed.
bool CollectControlValues(DialogRecord& dialog, HWND window);

void StoreLastDialogPosition(DialogRecord& dialog, HWND window);

// Ends the dialog; with `later`, after the notification now being handled.
void EndDialogWindow(DialogRecord& dialog, HWND window, bool later);

// Calls the dialog procedure for one event. 0: the dialog has ended or will end; 1: go on with the event's default
// action; 2: go on without it. `index` -1 names no control.
enum class ProcedureAnswer { Ended = 0, Default = 1, NoDefault = 2 };
ProcedureAnswer CallDialogProcedure(Context& ctx, DialogRecord* dialog, HWND window, DialogEvent event, int index,
                                    const Value* information = nullptr, const BodyRunner& supplier = nullptr);

// The event when the procedure has asked for it; Default when it has not.
ProcedureAnswer RaiseDialogEvent(DialogRecord& dialog, HWND window, DialogEvent event, int index,
                                 const Value* information = nullptr);

// The window's parts of WM_COMMAND and WM_NOTIFY.
void OnDialogCommand(DialogRecord& dialog, HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnDialogNotify(DialogRecord& dialog, HWND window, const NMHDR& header);
void OnDialogResize(DialogRecord& dialog, HWND window, int tolerance, const RECT& client);

// The file list's step when a directory or drive was chosen: `selection` followed by the mask is listed.
void MoveFileList(DialogRecord& dialog, HWND window, int listIndex, const std::wstring& selection, bool doubleClick);

// Caret placement on focus, after @cscurleft and @cscurright.
void PlaceEditCaret(const ControlRecord& control, HWND edit);

}  // namespace tav
