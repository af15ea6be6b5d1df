// The dialogs of the older forms: DialogBox, which draws a text form with bracketed fields as controls, and the
// 4.0/5.0 templates. Both run a plain window of their own class with a table of controls bound by name to script
// variables, and write the controls back when the user confirms. One LegacyDialog lives for one run; its window
// keeps the context's handle at byte 0 of its window data and the run at byte 4.
#pragma once

#include <string>
#include <vector>

#include "engine/context.h"

namespace tav {

enum class LegacyKind : uint8_t {
    StaticText,
    EditBox,
    RadioButton,
    CheckBox,
    VaryText,
    FileListBox,
    PushButton,
    ItemBox
};

inline constexpr int kLegacyMaxControls = 101;
inline constexpr int kLegacyIdBase = 100;
inline constexpr int32_t kLegacyNoLink = -100;

struct LegacyControl {
    std::string name;
    int32_t link = kLegacyNoLink;      // an edit's file list; a file list's path text
    int32_t editLink = kLegacyNoLink;  // a file list's edit
    LegacyKind kind = LegacyKind::StaticText;
    int16_t value = 0;
    int32_t x = 0, y = 0, width = 0;
    std::string text;  // the form's field text, or the label
};

struct LegacyDialog {
    explicit LegacyDialog(Context& ctx);

    Context& ctx;
    bool form = false;  // DialogBox, else a 4.0/5.0 template
    std::vector<LegacyControl> controls;
    int baseX = 8, baseY = 16, ctlHeight = 24;
    int rowPitch = 0, textTop = 0, captionHeight = 0;
    std::string currentMask, maskCompareText;
    int32_t result = 0;
    HWND lastFocus = nullptr;
    bool running = true;
    Error pendingError = Error::None;  // raised when the dialog ends
    // The form: its rows, and the same with the fields blanked out, as painted.
    std::vector<std::string> grid, painted;
    int formWidth = 25, formHeight = 0;

    int Count() const { return static_cast<int>(controls.size()); }
    // The entry of a control id, or null; only ids of this dialog's table.
    LegacyControl* ById(int id);
};

// The window's run, or null before WM_CREATE has stored it.
LegacyDialog* LegacyOf(HWND window);
// WM_CREATE: stores the context's handle and the run that is being made.
LegacyDialog* AttachLegacy(HWND window, LPARAM createParameters);

// What both window procedures share: the run is attached at WM_CREATE (a false `create` refuses the window), the
// end of the window ends the loop, and messages before the run is known get the default.
using LegacyCreate = bool (*)(LegacyDialog& dialog, HWND window);
using LegacyDispatch = LRESULT (*)(LegacyDialog& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT LegacyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LegacyCreate create,
                         LegacyDispatch dispatch);

// The window of a run, owned by the host's window; with the system menu option it gets the system menu, its
// buttons and the host program's icon.
HWND MakeLegacyWindow(LegacyDialog& dialog, const char* className, const std::string& caption, DWORD style, POINT at,
                      SIZE size);

// The modal loop, to the end of the window or of the script. False when the script is stopping.
bool RunLegacyLoop(LegacyDialog& dialog, HWND window);

// What every control of both forms has in common.
void CheckRadioInGroup(LegacyDialog& dialog, HWND window, int index);
void ToggleCheckBox(HWND window, int index);
void OnFileListClick(LegacyDialog& dialog, HWND window, int index, int notification);
// True when the window must stay open.
bool CollectFileList(LegacyDialog& dialog, HWND window, int index);
int FindLegacyControl(const LegacyDialog& dialog, LegacyKind kind, std::string_view name, int except = -1);
bool IsPushButtonWindow(HWND window);
void FillLegacyFileList(LegacyDialog& dialog, HWND window, std::string& pathMask, int index);
// The focus rule at the start and on activation.
void SetLegacyFocus(LegacyDialog& dialog, HWND window);

extern "C" LRESULT CALLBACK MyDialogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT CALLBACK MyDialogWndProc2(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

int32_t DialogBoxForm(Context& ctx, CStr title, CStr file);
int32_t RunDialog5(Context& ctx, CStr name);

}  // namespace tav
