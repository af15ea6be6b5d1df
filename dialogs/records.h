// The records of a running script dialog: one DialogRecord for the dialog and one ControlRecord per control, read
// from the template variables and then owned by the dialog until it ends. Every handle here has exactly one owner:
// the Gdi/Owned members are the records' own, the plain handles are borrowed (a control's font may be the dialog's,
// a brush may be a stock one) and are never released through the record.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/handles.h"
#include "dialogs/report_view.h"
#include "engine/context.h"

#include <vfw.h>

namespace tav {

// The control kinds, numbered as the template names them.
enum class ControlKind : int32_t {
    None = 0,
    StaticText = 1,
    EditBox = 2,
    RadioButton = 3,
    CheckBox = 4,
    VaryText = 5,
    FileListBox = 6,
    PushButton = 7,
    ItemBox = 8,
    PictureButton = 9,
    Picture = 10,
    DropListBox = 11,
    MultilineBox = 12,
    GroupBox = 13,
    Calendar = 14,
    Spinner = 15,
    ComControl = 16,
    MenuBar = 17,
    MenuItem = 18,
    ReportView = 19,
    DateTime = 20,
};
inline constexpr int kControlKindCount = 21;  // with the empty row 0

// What a definition's fields may hold, per kind.
enum AttributeBits : uint32_t {
    kAttrText = 0x0001,
    kAttrPicture = 0x0002,
    kAttrVariable = 0x0004,
    kAttrValue = 0x0008,
    kAttrListText = 0x0010,
    kAttrFont = 0x0020,
    kAttrTextColor = 0x0040,
    kAttrBackColor = 0x0080,
    kAttrTabOrder = 0x0100,
    kAttrStyle = 0x0200,
    kAttrComText = 0x0400,
    kAttrMenuParent = 0x0800,
    kAttrMenuPosition = 0x1000,
    kAttrNarrowText = 0x2000,
};

// The @cs bits of a control's style word.
enum ControlStyleBits : uint32_t {
    kCsInvisible = 0x1,
    kCsDisabled = 0x2,
    kCsListOnly = 0x4,
    kCsReadOnly = 0x8,
    kCsPassword = 0x10,
    kCsDefButton = 0x20,
    kCsDigits = 0x40,
    kCsFlat = 0x80,
    kCsNoAdjust = 0x100,
    kCsCenter = 0x200,
    kCsRight = 0x400,
    kCsCurLeft = 0x800,
    kCsCurRight = 0x1000,
    kCsShield = 0x2000,
    kCsActiveContent = 0x4000,
    kCsMenuCheck = 0x8000,
    kCsMenuRadio = 0x10000,
    kCsMenuSep = 0x20000,
    kCsMenuBreak = 0x40000,
    kCsNoHeader = 0x80000,
    kCsFirstHeader = 0x100000,
    kCsGrid = 0x200000,
    kCsSingleSel = 0x400000,
    kCsFullSel = 0x800000,
    kCsAscendingSort = 0x1000000,
    kCsDescendingSort = 0x2000000,
    kCsColumnEdit = 0x4000000,
    kCsCheckBox = 0x8000000,
    kCsIncludeHeader = 0x10000000,
    kCsSpinner = 0x20000000,
};

// The events a dialog procedure receives (@de constants).
enum class DialogEvent : int32_t {
    Init = 0,
    Timer = 1,
    PushButton = 2,
    RadioButton = 3,
    CheckBox = 4,
    EditText = 5,
    FileListSelect = 6,
    ItemBoxSelect = 7,
    DropListChange = 8,
    CalendarChange = 9,
    SpinnerChange = 10,
    Close = 11,
    FileListDoubleClick = 12,
    ItemBoxDoubleClick = 13,
    ComEvent = 14,
    MenuItemSelect = 15,
    MenuInit = 16,
    Resize = 17,
    ReportSelect = 18,
    ReportDoubleClick = 19,
    ReportCheck = 20,
    ReportText = 21,
    ReportHeaderClick = 22,
    DateTimeChange = 23,
};
inline constexpr int kDialogEventCount = 24;

// The busy state of a disabled dialog that shows the wait cursor.
inline constexpr int32_t kBusyWithWaitCursor = 2;

// What a procedure answers besides a result.
inline constexpr int32_t kRetDefault = -1;
inline constexpr int32_t kRetNoExit = -2;

// The dialog window's private messages.
enum DialogMessage : UINT {
    DLGM_PROCOPTIONS = 7025,
    DLGM_CONTROLSTATE = 7026,
    DLGM_CONTROLSET = 7027,
    DLGM_CONTROLGET = 7028,
    DLGM_IDENTIFY = 7029,
    DLGM_DEFERDESTROY = 7030,
    DLGM_OBJECT = 7031,
};

// Window ids: controls by their place in tab order, menu items likewise in a range of their own.
inline constexpr int kControlIdBase = 100;
inline constexpr int kMenuIdBase = 500;
// Where a dialog window keeps its record.
inline constexpr int kDialogRecordSlot = 8;
inline constexpr int32_t kNoLink = -100;

// What last changed a drop list's text, in its `state`: a choice from the list, or typing in the edit.
inline constexpr int32_t kDropListChosen = CBN_SELENDOK;
inline constexpr int32_t kDropListTyped = CBN_EDITCHANGE;

// The push-button state bits.
enum ButtonStateBits : int32_t { kButtonDefault = 4 };

struct DialogRecord;

// The record that a 6.x dialog window keeps, or null.
inline DialogRecord* DialogRecordOf(HWND window) {
    return reinterpret_cast<DialogRecord*>(GetWindowLongPtrW(window, kDialogRecordSlot));
}
struct ControlRecord;
using Constructor = bool (*)(DialogRecord& dialog, int index, HWND window);

struct ControlRecord {
    bool wide = true;
    uint16_t number = 0;   // of its definition, 1 for N001
    std::string variable;  // a menu item's parent name
    uint32_t parentHash = 0;
    std::wstring text;        // wide, converted with the code page
    std::string narrowText;   // a report view keeps the bytes
    bool hasText = false;     // DEFAULT leaves none
    int32_t linkA = kNoLink;  // radio group; a file list's path text; an edit box's file list
    int32_t linkB = kNoLink;  // a file list's edit box
    ControlKind kind = ControlKind::None;
    int32_t value = 0;  // a menu item's position key
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t tabOrder = 0;
    uint32_t style = 0;
    HFONT font = nullptr;  // borrowed: the dialog's or the record's own
    GdiObject<HFONT> ownFont;
    int32_t textColor = -1;
    int32_t backColor = -1;
    GdiObject<HBRUSH> backBrush;
    std::string pictureName;
    GdiObject<HBITMAP> picture;
    GdiObject<HPALETTE> palette;
    HDRAWDIB drawDib = nullptr;
    HWND window = nullptr;  // the up-down window of a spinner
    bool inGroupBox = false;
    Constructor construct = nullptr;
    WNDPROC oldWindowProc = nullptr;
    int32_t state = 0;      // by kind: checked, the button bits, what changed a drop list
    std::string extraText;  // a COM control's identification
    std::string name;       // 6.2 only
    uint32_t nameHash = 0;
    HMENU menu = nullptr;    // owned: destroyed with the record
    ReportViewState report;  // a report view's sort column and colour blocks

    ~ControlRecord() {
        if (menu && IsMenu(menu)) DestroyMenu(menu);
    }
};

struct DialogRecord : Pinned {
    explicit DialogRecord(Context& ctx) : ctx(ctx) {}
    ~DialogRecord();

    bool wide = true;
    std::wstring caption;
    int32_t x = -1, y = -1, width = 0, height = 0;
    std::string procedure;
    GdiObject<HFONT> defaultFont;
    int32_t defaultTextColor = -1;
    int32_t backColor = -1;
    GdiObject<HBRUSH> backBrush;
    GdiObject<HBITMAP> backPicture;
    GdiObject<HPALETTE> backPalette;
    HDRAWDIB backDrawDib = nullptr;
    std::string backText;
    Context& ctx;
    std::vector<std::unique_ptr<ControlRecord>> controls;  // in tab order
    int32_t controlCount = 0;                              // NumControls
    std::vector<ControlRecord*> groupBoxes;                // borrowed from `controls`
    bool dateClassesReady = false, listViewReady = false, dateTimeReady = false;
    int32_t okButton = 0, cancelButton = 0;  // an index, or controlCount for none
    ControlRecord* defaultButton = nullptr;
    std::array<int32_t, kDialogEventCount> eventEnabled{};  // the timer's interval in entry 1
    int32_t busyState = 0;                                  // DialogProcOptions' setting: 0 for enabled, else disabled
    int32_t systemMenu = 0;
    HWND lastFocus = nullptr;
    int32_t procedureDepth = 0;
    std::wstring textBuffer;
    std::wstring fileMask;
    std::wstring lastFileMask;
    int32_t radioGroups = 0;
    bool endedDuringInit = false;
    bool hasComControls = false;
    bool running = true;
    int32_t format = 62;
    int32_t menuBarRows = 0;
    HMENU contextMenu = nullptr;  // owned
    std::vector<ACCEL> accelerators;
    int32_t acceleratorCount = 0;
    HACCEL acceleratorTable = nullptr;  // owned
    int32_t minWidth = 0, minHeight = 0;
    bool resizable = false;
    int32_t clientHeightDu = 0, clientWidthDu = 0;
    int32_t resizeDeltaY = 0, resizeDeltaX = 0;
    HDWP deferredPositions = nullptr;
    int32_t templateDpi = 96, templateBaseX = 0, templateBaseY = 0;
    int32_t screenDpi = 96;
    uint16_t baseUnitX = 8, baseUnitY = 16;

    // Kept per dialog, so that a nested dialog cannot change them.
    std::string templateName;
    int32_t result = 0;
    HWND window = nullptr;
    bool ended = false;                // no further event reaches the procedure
    Error pendingError = Error::None;  // raised when Dialog returns

    bool Is61() const { return format == 61; }
    ControlRecord& operator[](int index) const { return *controls[index]; }
    int Count() const { return static_cast<int>(controls.size()); }
};

// The per-context part: the name that the template readers prefix, and the dialogs now running.
struct DialogState {
    std::string templateName;
    std::vector<DialogRecord*> running;  // innermost last
};

}  // namespace tav
