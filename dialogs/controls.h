// The control factory: per kind, what a definition may hold, which @cs bits apply, the window class and the
// constructor. A constructor makes the control's window as a child of the dialog with the id index + 100, fills it
// from the control's variable and answers true, or false with an error; it answers true at once when the window is
// already there.
#pragma once

#include "dialogs/records.h"

namespace tav {

struct ControlKindRow {
    ControlKind kind;
    uint32_t attributes;
    uint32_t styles;
    Constructor construct;  // null while the kind cannot be made here
    const wchar_t* windowClass;
};

const ControlKindRow& KindRow(ControlKind kind);

inline bool AcceptsStyle(ControlKind kind, uint32_t bits) { return (KindRow(kind).styles & bits) != 0; }

// The window style of a control with these @cs bits.
void ControlWindowStyle(DWORD& windowStyle, uint32_t bits, ControlKind kind);

// Adds or removes @cs bits while the dialog runs; false when the kind accepts none of them. Redrawing is the caller's.
bool ChangeControlStyle(HWND dialogWindow, DialogRecord& dialog, ControlRecord& control, int index, bool add,
                        uint32_t bits);

// What every constructor does around its own part.
HWND CreateControlWindow(DialogRecord& dialog, DWORD extendedStyle, const ControlRecord& control, const wchar_t* text,
                         DWORD style, HWND parent, int index, void* creationData = nullptr);
void SetDefaultGuiFont(HWND window, const ControlRecord& control);
// The window of a constructor that failed; always false.
bool ControlWindowFailed(Context& ctx, std::string_view contextName);
// Common start of a constructor: the base style with WS_GROUP and the @cs bits applied.
DWORD BaseControlStyle(const ControlRecord& control, DWORD base);

// The text of a control's variable. A missing one is created as an empty text (narrow on request) and `exists` is
// false; a value without a text form fails with 3056.
bool ReadControlVariable(Context& ctx, const ControlRecord& control, std::wstring& text, bool& exists,
                         bool narrowWhenMissing = false);
// Its value as an integer, 0 when it is missing (it is then created as an empty text).
int32_t ReadControlVariableInt(Context& ctx, const ControlRecord& control);

// The constructors.
bool CreateStaticText(DialogRecord& dialog, int index, HWND window);
bool CreateVaryText(DialogRecord& dialog, int index, HWND window);
bool CreateEditBox(DialogRecord& dialog, int index, HWND window);
bool CreateRadioButton(DialogRecord& dialog, int index, HWND window);
bool CreateCheckBox(DialogRecord& dialog, int index, HWND window);
bool CreatePushButton(DialogRecord& dialog, int index, HWND window);
bool CreateGroupBox(DialogRecord& dialog, int index, HWND window);
bool CreatePicture(DialogRecord& dialog, int index, HWND window);
bool CreateFileListBox(DialogRecord& dialog, int index, HWND window);
bool CreateItemBox(DialogRecord& dialog, int index, HWND window);
bool CreateDropListBox(DialogRecord& dialog, int index, HWND window);
bool CreateCalendar(DialogRecord& dialog, int index, HWND window);
bool CreateDateTime(DialogRecord& dialog, int index, HWND window);
bool CreateSpinner(DialogRecord& dialog, int index, HWND window);
bool CreateComControl(DialogRecord& dialog, int index, HWND window);

// Lists filled from tab-separated text.
bool FillListFromText(Context& ctx, HWND dialogWindow, int id, ControlKind kind, std::wstring_view text);
bool SelectListItems(Context& ctx, HWND dialogWindow, int id, ControlKind kind, std::wstring_view text);

// The FILELISTBOX's listing; `pathId` 0 for none. False when the mask's directory could not be entered.
bool FillFileListBox(Context& ctx, HWND dialogWindow, std::wstring& mask, int listId, int pathId, UINT attributes);
// True for a directory or drive, whose name (with a backslash or colon) is in `selection`.
bool FileListBoxSelect(HWND dialogWindow, std::wstring& selection, int listId);
inline constexpr UINT kFileListAttributes = 0x4010;  // DDL_DRIVES | DDL_DIRECTORY

bool SetDateControlValue(Context& ctx, std::string_view text, ControlRecord& control);
// A date control's value as a script reads it: year:month:day, with the time when `withTime`.
std::string DateText(const Context& ctx, const SYSTEMTIME& time, bool withTime);
bool MeasureDateTimeControl(Context& ctx, const ControlRecord& control, HWND window, SIZE& size);

// The slot that the record went to, or -1 when all are taken.
int PlaceInTabOrder(int slot, std::vector<std::unique_ptr<ControlRecord>>& slots,
                    std::unique_ptr<ControlRecord> record);

// The control whose window this is, a spinner's edit or a window inside a control; -1 for none.
int ControlIndexFromWindow(const DialogRecord& dialog, HWND window);

// The kind's default background brush; borrowed.
HBRUSH DefaultControlBrush(ControlKind kind);

}  // namespace tav
