// How the controls of a script dialog look: the default colours of each kind, push and picture buttons painted by
// the dialog itself, pictures drawn through DrawDib with their palettes, drop-list items, the dialog's background,
// and the subclass procedures that the constructors put on control windows. A subclassed window keeps its
// DialogRecord as user data and finds its ControlRecord by its id; what a procedure does not take goes on to the
// control's own procedure in `oldWindowProc`.
#pragma once

#include "dialogs/records.h"

namespace tav {

// ---- Colours

// The text colour a control gets when its template says DEFAULT.
int32_t DefaultControlTextColor(const DialogRecord& dialog, ControlKind kind);
// A control without background colour: its colour and brush by kind. False for the menus, which have none.
bool DefaultControlBackground(ControlRecord& control);

// ---- Painting

void PaintPushButton(HWND button, ControlRecord& control);
void PaintPictureButton(Context& ctx, HWND button, ControlRecord& control);
bool DrawPictureControl(HWND dialogWindow, DialogRecord& dialog, ControlRecord& control, const DRAWITEMSTRUCT& item);
bool DrawDropListItem(DialogRecord& dialog, const ControlRecord& control, const DRAWITEMSTRUCT& item);
// Stretched over `area`, or at its own size without one. False when nothing was drawn.
bool DrawDibPicture(Context& ctx, HDC dc, const RECT* area, HBITMAP picture, GdiObject<HPALETTE>& palette,
                    HDRAWDIB& drawDib);
void DrawShieldIcon(HDC dc, const RECT& area, int x, int y, int size);

// ---- Subclassing

void SubclassControl(DialogRecord& dialog, ControlRecord& control, HWND window, WNDPROC procedure);
LRESULT CALLBACK PushButtonSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK RadioCheckSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DropListSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ItemBoxSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK CalendarSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DateTimeSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Controls and the dialog

// The control id (index + 100) of a window of the dialog or inside one of its controls; Count() + 100 for none.
int ControlIdFromWindow(const DialogRecord& dialog, HWND dialogWindow, HWND window);
// In the dialog's client coordinates: a drop list dropped down, a spinner with its edit.
void ControlRectInDialog(HWND dialogWindow, const ControlRecord& control, RECT& area);
void SimulateMouseMove(int y, ULONG_PTR extra, DWORD data, DWORD flags, int x);
void CenterDialogOnScreen(const RECT& frame, HWND window);
void SetDialogEnabled(bool enable, Context& ctx, HWND dialogWindow);
// "DEFAULT", a colour "r|g|b" or a picture file; false with the error, the old background kept.
bool SetDialogBackground(DialogRecord& dialog, std::string_view text, HWND dialogWindow);
// Freezes or thaws the events of every COMCONTROL of the dialog.
void FreezeDialogComControls(const DialogRecord& dialog, bool freeze);

}  // namespace tav
