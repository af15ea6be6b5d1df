// Menus of a dialog: the menu bar, the popups that menu items go into (submenus, a control's context menu, the
// dialog's own context menu) and the accelerators that item texts name after a backslash. A MENUBAR's `window`
// holds its menu; a MENUITEM's `window` is the menu it lives in, and its command id is its index + 500.
#pragma once

#include "dialogs/records.h"

namespace tav {

inline HMENU MenuOf(const ControlRecord& control) { return reinterpret_cast<HMENU>(control.window); }

bool CreateMenuBar(DialogRecord& dialog, int index, HWND window);
bool CreateMenuItem(DialogRecord& dialog, int index, HWND window);

// The popup that the children of `parent` (-1: the dialog itself) go into, made on demand.
bool CreateMenuPopup(DialogRecord& dialog, int parent, HWND window, HMENU& popup);

// WM_CONTEXTMENU; false when there was no menu to show.
bool TrackDialogContextMenu(DialogRecord& dialog, HWND dialogWindow, HWND window, int x, int y);
int MenuBarHeight(const DialogRecord& dialog, HWND dialogWindow);
// The control whose popup this is (a MENUBAR: whose bar); -1 for none.
int FindControlByMenu(const DialogRecord& dialog, HMENU popup);
// By name, ignoring case; -1 for none.
int FindControlByName(const DialogRecord& dialog, std::string_view name);
bool ControlHasContextMenu(const DialogRecord& dialog, const ControlRecord& control);
// The names of the items in the bar or in the control's menu, tab-separated, in tab order.
std::string ListMenuChildren(const DialogRecord& dialog, const ControlRecord& control);

// A live style change of a MENUITEM; false when the item could not be put back.
bool UpdateMenuItem(DialogRecord& dialog, HWND dialogWindow, int index);
// A new title for a MENUITEM, with its accelerator.
bool RebuildAccelerators(DialogRecord& dialog, HWND dialogWindow, int index, std::wstring_view text);
// Reads the accelerator off an item text and adds its entry; the text keeps the label, a tab and the key's name.
bool ParseAccelerator(DialogRecord& dialog, std::wstring& text, WORD command);

}  // namespace tav
