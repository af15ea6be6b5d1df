// All that the author of a host needs: the exports of tavcore.dll and the records they share. console/ is a small,
// complete host. Every export has an undecorated name; DLLServices is cdecl and the others are stdcall.
//
//   size = DoDaDllInit(window, 0, kInterfaceVersion, kInitVersion, ...)
//   state = GlobalAlloc(GHND, size)
//   DoDaDllInit with kInitContext, kInitVariables and kInitHeap, in this order
//   ProcessDaBatBuffer, as often as wanted
//   DoDaDllInit with kInitShutDown
#pragma once

#include <cstddef>

#include "extender_interface.h"

namespace tav {

inline constexpr int32_t kInterfaceVersion = 0x1300;

// Row i of the host's function table has the code PARENTSTART + i; a row with nameLength 0 ends the table.
// Two rows are called by number, whatever the table holds.
inline constexpr int32_t PARENTSTART = 1000;
inline constexpr int32_t kHostExitRow = 0;     // IntControl 8
inline constexpr int32_t kHostVersionRow = 1;  // Version(), and the header of a trace

// Called with a row number or a HostEvent as selector.
using HostCallback = ExtenderEntry;

// An event's five arguments are flagged as texts, though some carry a number in place of the pointer.
enum HostEvent : int32_t {
    kEventStep = -1,        // "1" at a break check; "2", or "3" in a function, before a statement
    kEventCall = -4,        // path, depth, 1 entering / 0 leaving / -1 leaving with an error
    kEventFileChange = -5,  // file name, 1 entering / 0 leaving a Call / -1 leaving it with an error, or a function
    kEventError = -7,       // file name, offset in the prepared text, error text; also for errors that the script
                            // then handles or suppresses
};

// Bits of the host option word, each asking for an event.
enum HostOption : uint32_t {
    kWantBreakChecks = 0x01,
    kWantStatements = 0x02,
    kWantCalls = 0x04,
    kWantFileChanges = 0x08,
    kWantErrors = 0x20,
};

// Lets the string heap grow: the host reserves a range, and the interpreter commits more of it as needed.
// The host fills present, base and committed; it must stay in place until the shutdown.
struct HostHeapRecord {
    uint8_t present;  // not 0
    uint8_t hostOwn1[7];
    void* base;
    uint8_t hostOwn2[408];
    uint32_t committed;  // from the base; raised by the interpreter as it commits more
};
static_assert(sizeof(HostHeapRecord) == 424);

// One menu file, as the host keeps it between the menu calls.
#pragma pack(push, 1)
struct MenuFileRecord {
    uint16_t dosDate;  // of the file's last write, as loaded
    uint16_t dosTime;
    char path[280];          // replaced by the full path on loading
    uint16_t lastCommandId;  // given to this file's items
    uint8_t setNumber;       // 0 for the first menu file: names its help variables and resets the hot keys
};
#pragma pack(pop)
static_assert(sizeof(MenuFileRecord) == 287 && offsetof(MenuFileRecord, lastCommandId) == 284);

// The hot keys of all menu files. A key is the upper-cased character, or a virtual key with 0x1000; 0x2000 Alt,
// 0x4000 Ctrl, 0x8000 Shift.
struct HotKeyTable {
    static constexpr int32_t kCapacity = 100;
    uint8_t hostOwn[16];
    int32_t count;
    struct {
        uint16_t key;
        uint16_t commandId;
    } entries[kCapacity];
};
static_assert(sizeof(HotKeyTable) == 420);

// The target of LoadStandardMenu, unless it is a menu to append to.
inline constexpr intptr_t kNewPopupMenu = 0;
inline constexpr intptr_t kNewMenuBar = 1;

// The answers of MenuSelectProcessing.
enum MenuHelpAnswer : int32_t {
    kMenuHelpNoContext = -1,
    kMenuClosed = 0,
    kMenuHelpFound = 1,
    kMenuHelpSystemPath = 2,
    kMenuHelpPopupPath = 3,
    kMenuHelpOtherItemPath = 4,
    kMenuHelpSeparator = 5,
};

// The requests of DoDaDllInit, with the arguments each reads.
enum InitRequest : int32_t {
    kInitVersion = 0,    // value: kInterfaceVersion. Answers the size of the context block.
    kInitContext = 1,    // pointerOrCount: the host's module; text1: its name. Answers the size of a variable row.
    kInitVariables = 2,  // value: a zeroed global block of rows; pointerOrCount: their count
    kInitHeap = 3,       // value: the heap's base; pointerOrCount: bytes committed; text2: a HostHeapRecord or null
    kInitShutDown = 99,  // pointerOrCount: two usage counters or null; text2: the HostCallback
};

// The requests of DLLServices.
enum ServiceRequest : int32_t {
    kServiceSetTitle = 0,
    kServiceSetVariable = 1,
    kServiceGetVariable = 2,
    kServiceSetOptions = 3,
    kServiceLastError = 4,
    kServiceLastOutcome = 5,
    kServiceErrorOffset = 6,
    kServiceStop = 7,
    kServiceTakeOverDialogs = 8,
    kServiceDecodeScript = 9,
    kServiceSetParameters = 11,
    kServiceSetError = 13,
    kServiceTerminationOptions = 14,
    kServiceFindMenuItem = 15,
    kServiceRunDataFile = 16,
    kServiceSaveWindowPosition = 17,
    kServiceRestoreWindowPosition = 18,
    kServiceActivateWindow = 19,
    kServiceShowHiddenFiles = 20,
    kServiceEncodeScript = 21,
    kServiceFileListDelimiter = 22,
    kServiceErrorLog = 23,
    kServiceEnableBuiltins = 24,
    kServiceLastBox = 25,
    kServiceFillBuffer = 28,
    kServiceVariableRows = 29,
    kServiceSupportPage = 30,
    kServiceNothing = 31,
    kServiceUserToken = 32,
    kServiceUncompress = 33,
    kServiceAbortFlag = 37,
    kServiceIncludeOptions = 39,
    kServiceScriptFileName = 40,
    kServiceHeapAddress = 41,
    kServiceHeapCopy = 42,
    kServiceBufferInfo = 43,
    kServiceBufferPoke = 44,
    kServiceGetElement = 45,
    kServiceSetElement = 46,
    kServiceAppendErrorInfo = 47,
    kServiceHostWindow = 48,
    kServiceTerminationText = 49,
    kServiceVariantInfo = 50,
    kServiceOwnerWord = 51,
    kServiceStackListing = 52,
    kServiceIsOpenFile = 53,
    kServiceDialogState = 54,
    kServiceNextMapEntry = 55,
    kServiceSetMapEntry = 56,
    kServiceRemoveMapEntry = 57,
    kServiceNewConsole = 59,
    kServiceChangeOptions = 60,
};

extern "C" {

int32_t __stdcall DoDaDllInit(HWND window, HGLOBAL state, intptr_t value, int32_t request, intptr_t pointerOrCount,
                              const char* text1, const void* text2);

// Runs the terminated text (ANSI, or UTF-16 with its mark) in `script`, a global block that is left scrambled and
// that the host frees. Answers 1 when the script ran, however it ended.
int32_t __stdcall ProcessDaBatBuffer(HWND window, HGLOBAL state, HGLOBAL script, HostCallback* callback,
                                     const KeywordRow* functions);

DllServicesFunction DLLServices;
ResultCallback VudazAnswer;

// Inflates `length` bytes of zlib data in place; the buffer must hold capacity + 1 bytes. Answers the length, or -1.
int32_t __stdcall UncompressBuffer(uint8_t* buffer, int32_t length, int32_t capacity);

// For a host function that reads its own arguments. `ctx` is the `context` of its service block.
int32_t __stdcall get_token(InterpreterContext* ctx);
int32_t __stdcall get_string_token(InterpreterContext* ctx);
void __stdcall putback(InterpreterContext* ctx);
int32_t __stdcall ProcessSubExpression(InterpreterContext* ctx, ValueCell* result, int32_t assignmentAllowed,
                                       int32_t pointerMode, HGLOBAL script);

// Builds the menus of a menu file into a new popup menu, a new menu bar or the given menu, and fills the hot keys.
// The menu, also after a mistake in the file, with what was built until then; null when the file cannot be read.
HMENU __stdcall LoadStandardMenu(HGLOBAL state, HWND owner, int32_t firstId, int32_t highestId, MenuFileRecord* file,
                                 const char* caption, HotKeyTable* hotKeys, intptr_t target);
// The code of the chosen item, or with `startup` the code before the first title, in a movable block that the host
// runs and frees. Null when there is nothing to run; INVALID_HANDLE_VALUE when the file has changed since it was
// loaded, so that the host loads the menus again.
HGLOBAL __stdcall ParseStandardMenu(HGLOBAL state, HWND owner, int32_t chosenId, int32_t startup, int32_t firstId,
                                    int32_t unused, MenuFileRecord* file, const char* caption);
// The status help of the item under the mouse. `item` is the word pair of WM_MENUSELECT; `menuGiven` makes the
// search for an entry's path start at `menu` instead of the window's menu.
int32_t __stdcall MenuSelectProcessing(HGLOBAL state, HWND window, uint32_t item, HMENU menu, int32_t firstId,
                                       int32_t lastId, char* output, int32_t size, MenuFileRecord* file,
                                       int32_t menuGiven);
// For WM_KEYDOWN (a virtual key) or a character message: 1 when it is a hot key of the table, whose command has
// then been posted to the window if that is enabled.
int32_t __stdcall HotKeyCheck(HGLOBAL state, HWND window, UINT message, WPARAM key, const HotKeyTable* hotKeys);

// The row of a variable that has a value, else 0xFFFF.
int32_t __stdcall find_var(InterpreterContext* ctx, const char* name, int32_t report);

// Blocks of the string heap, by their offset from its base.
uint32_t __stdcall VMalloc(InterpreterContext* ctx, uint32_t size);
void __stdcall VFree(InterpreterContext* ctx, uint32_t offset);

// Reads "year:month:day[:hour:minute:second]" into six integers; mode 0 checks the form only, 1 a date and time,
// 2 a date, 3 a time. With `expand`, a year of two digits or fewer is made a full year. Answers 1, or 0 when refused.
int32_t __stdcall ParseYMDHMS(const char* text, int32_t* fields, int32_t mode, int32_t expand);

int32_t __stdcall LoadMyString(InterpreterContext* ctx, HMODULE module, uint32_t number, char* buffer, int32_t size);

// Answers 1, 0 for an empty array, -1 on failure.
int32_t __stdcall CreateMyArray(InterpreterContext* ctx, ValueCell* result, int32_t d1, int32_t d2, int32_t d3,
                                int32_t d4, int32_t d5, int32_t flags, int32_t count);

}  // extern "C"

}  // namespace tav
