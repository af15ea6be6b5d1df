// All that the author of a host needs: the exports of tavcore.dll and the records they share. console/ is a small,
// complete host. Every export has an undecorated name; DLLServices is cdecl and the others are stdcall.
//
//   size = DoDaDllInit(window, 0, kInterfaceVersion, kInitVersion, ...)
//   state = GlobalAlloc(GHND, size)
//   DoDaDllInit with kInitContext, kInitVariables and kInitHeap, in this order
//   ProcessDaBatBuffer, as often as wanted
//   DoDaDllInit with kInitShutDown
#pragma once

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
    kEventFileChange = -5,  // file name, 1 / 0 / -1 as above
    kEventError = -7,       // file name, offset in the prepared text, error text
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
struct HostHeapRecord {
    uint8_t present;  // not 0
    uint8_t hostOwn1[7];
    void* base;
    uint8_t hostOwn2[408];
    uint32_t committed;
};
static_assert(sizeof(HostHeapRecord) == 424);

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
