// All that the author of an extender needs: the records, the service block and the entries an extender exports.
// A host's callback is called like an extender's entry, so host_interface.h builds on this header.
// Every size, offset and code here is shared with separately built programs and can never change.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <cstdint>

namespace tav {

struct InterpreterContext;
struct ArrayBlock;
struct ValueCell;

// ---- Values

// The forms a value holds; there may be several at once.
enum ValueFlags : uint32_t {
    VF_INT = 0x01,
    VF_STRING = 0x02,
    VF_FILE_HANDLE = 0x04,  // with VF_INT: the result of FileOpen
    VF_UNSET = 0x08,        // a variable that has no value yet
    VF_FLOAT = 0x20,
    VF_BINARY_HANDLE = 0x40,  // with VF_INT: the result of BinaryAlloc
    VF_WIDE = 0x80,
    VF_ARRAY = 0x100,  // an array or a map
    VF_VARIANT = 0x200,
    VF_OBJECT = 0x400,  // with VF_VARIANT: an object handle
    VF_TEMP = 0x800,    // a variable that the interpreter made for itself
};

#pragma pack(push, 4)

// An argument or a result at interface levels 4 and up. It holds one text: wide with VF_WIDE, else narrow.
struct ExtenderValue {
    VARIANT variant;
    double real;
    int32_t integer;
    uint32_t flags;
    union {
        const char* text;
        const wchar_t* wideText;
        ArrayBlock* block;
    };
    uint32_t reserved;
};
static_assert(sizeof(ExtenderValue) == 40);

// ---- Function rows

enum KeywordKind : uint32_t {
    KW_OPERATOR = 0,
    KW_PREFIX_OPERATOR = 1,
    KW_FUNCTION = 2,
    KW_CONSTANT = 3,
    KW_COMMAND = 4,  // a word that is a whole statement
    KW_COMPARISON = 5,
    KW_VARNAME_FUNCTION = 6,
    KW_STATEMENT = 8,
    KW_COMMAND_FUNCTION = 9,  // a function that is called without parentheses
    KW_DISABLED = 0x2000,     // or-ed into the kind of a row that the host has switched off
};

// What an argument is converted to before the call.
enum ArgumentType : uint8_t {
    AT_INT = 0,
    AT_STRING = 1,
    AT_FLOAT = 2,
    AT_ARRAY = 3,
    AT_VARIANT = 4,
    AT_WIDE = 5,
    AT_TEXT = 6,     // wide when any AT_TEXT or AT_NTTEXT argument arrived wide
    AT_SYSTEXT = 7,  // wide on the NT family
    AT_NTTEXT = 8,   // as AT_TEXT, but never wide outside the NT family
    AT_ANY = 15,
};

inline constexpr int kMaxArguments = 16;
inline constexpr uint8_t kVariadic = 255;  // as `required`: the function reads its own argument list

// In a KW_CONSTANT row, `required`, `optional` and `reserved` together hold a 32-bit value word: an integer, or one
// of these plus an index into the interpreter's own constants.
inline constexpr uint32_t CONST_FLOAT_BASE = 0xF0F0F000;
inline constexpr uint32_t CONST_STRING_BASE = 0xFFF0F000;

struct KeywordRow {
    uint32_t code;
    uint32_t kind;
    uint64_t argTypes;  // an ArgumentType in each four bits, the first argument lowest
    uint8_t required;
    uint8_t optional;
    uint16_t reserved;
    uint16_t nameLength;
    char name[34];  // lower case
};
static_assert(sizeof(KeywordRow) == 56);

// ---- Services. Each takes the block's `state` first and answers 0 for success unless said otherwise; the binary
// buffer service answers a handle, an address, a size or an end of data, and below 0 an error.

using DllServicesFunction = int32_t __cdecl(HGLOBAL state, int32_t request, const void* s1, const void* s2, int32_t n,
                                            intptr_t data);

// Valid for the length of one call.
struct ExtenderServices {
    InterpreterContext* context;
    ValueCell* result;
    uint32_t version;
    uint32_t size;
    DllServicesFunction* dllServices;
    HGLOBAL state;
    HANDLE userToken;
    HWND mainWindow;
    int32_t(__cdecl* variable)(HGLOBAL state, const char* name, ExtenderValue* record, uint32_t size, int32_t op);
    int32_t(__cdecl* arrayElement)(HGLOBAL state, const ExtenderValue* array, int32_t s1, int32_t s2, int32_t s3,
                                   int32_t s4, int32_t s5, ExtenderValue* record, uint32_t size, int32_t op);
    int32_t(__cdecl* array)(HGLOBAL state, ExtenderValue* record, uint32_t size, void* other, uint32_t otherSize,
                            int32_t op);
    int32_t(__cdecl* moreErrorInfo)(HGLOBAL state, const char* text);
    int32_t(__cdecl* binaryBuffer)(HGLOBAL state, int32_t handle, int32_t bytes, int32_t op);
    int32_t(__cdecl* variableW)(HGLOBAL state, const wchar_t* name, ExtenderValue* record, uint32_t size, int32_t op);
    int32_t(__cdecl* arrayToAnsi)(HGLOBAL state, ExtenderValue* record, uint32_t size);
    int32_t(__cdecl* arrayToWide)(HGLOBAL state, ExtenderValue* record, uint32_t size);
    int32_t(__cdecl* arraySwap)(HGLOBAL state, ExtenderValue* record, uint32_t size, int32_t s1, int32_t s2, int32_t s3,
                                int32_t s4, int32_t s5, int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5);
};
static_assert(sizeof(ExtenderServices) == 68);

#pragma pack(pop)

inline constexpr uint32_t kServiceVersion = 1010;
inline constexpr uint32_t kInterfaceMagic = 0x30030105;

// ---- Entries

// An entry's selector is the number of the function to call, or one of these.
enum ExtenderSelector : int32_t {
    kSelectInitialize = -1,  // arguments: a buffer for an error text; count: its size
    kSelectDescribe = -2,    // arguments: a KeywordRow to fill; count: the function's index. Answers 1, then 0.
    kSelectUnload = -3,
};

// What an entry answers; 0 and above is success. An error's text should begin with its number and a colon.
enum ExtenderAnswer : int32_t {
    kAnswerMinorError = -1,
    kAnswerModerateError = -2,
    kAnswerSevereError = -3,
    kAnswerOutOfMemory = -4,
    kAnswerCancel = -5,
    kAnswerStopQuietly = -6,
    kAnswerArrayFailed = -7,
};

// Hands a result to the interpreter, which copies it. The entry returns what this returns.
using ResultCallback = int32_t __stdcall(int32_t code, uint32_t reserved, ExtenderServices* services,
                                         const ExtenderValue* value);

// Exported as "_TAVExtender2@40". `work` is a zeroed record in which the callee may build its result.
using ExtenderEntry = int32_t __stdcall(HWND owner, HINSTANCE host, uint32_t magic, int32_t selector,
                                        ResultCallback* answer, ExtenderServices* services, uint32_t* slotWord,
                                        ExtenderValue* arguments, int32_t count, ExtenderValue* work);

// The levels of the interface that the interpreter offers. An extender whose query entry is wide answers 5 and is
// then at kLevelWide; one without a query entry is at level 1.
enum InterfaceLevel : int32_t {
    kLevelStrings = 1,  // "_TAVExtender@48" with five texts; describes with 98, unloads with 99
    kLevelCompat = 2,   // 2 and 3: "_TAVExtender2@40" with CompatValue records
    kLevelCompatLast = 3,
    kLevelNarrow = 4,     // ExtenderValue records, narrow texts only
    kLevelCurrent = 5,    // texts narrow or wide, as the function's argument types ask
    kLevelWide = 100005,  // "_TAVExtender2W@40"; wide rows and error texts
};

#pragma pack(push, 4)

// An argument or a result at levels 2 and 3. An array holds a global block of scalar records, one for each cell in
// row-major order, whose `text` is the offset of the cell's text in the string heap.
struct CompatValue {
    union {
        struct {
            double real;
            int32_t integer;
        };
        struct {  // five sizes at 0 to 9, the number of dimensions at 10, the kind at 11
            uint16_t dims[5];
            uint8_t dimensionCount;
            uint8_t kind;
        } array;
    };
    uint32_t flags;  // VF_INT, VF_STRING, VF_FLOAT, or VF_ARRAY alone
    union {
        const char* text;
        HGLOBAL cells;
        uint32_t textOffset;
    };
};
static_assert(sizeof(CompatValue) == 20);

// What a level-1 extender describes a function with.
struct StringsLevelRow {
    int16_t code;
    int16_t kind;
    uint8_t required;
    uint8_t optional;
    uint16_t ignored;
    uint16_t nameLength;
    char name[34];
};
static_assert(sizeof(StringsLevelRow) == 44);

// What an extender at kLevelWide describes a function with.
struct WideLevelRow {
    uint32_t code;
    uint32_t kind;
    uint64_t argTypes;
    uint8_t required;
    uint8_t optional;
    uint16_t reserved;
    uint16_t nameLength;
    wchar_t name[31];
};
static_assert(sizeof(WideLevelRow) == 84);

#pragma pack(pop)

inline constexpr int32_t kStringsDescribe = 98;
inline constexpr int32_t kStringsUnload = 99;

using CompatResultCallback = int32_t __stdcall(int32_t code, uint32_t reserved, ExtenderServices* services,
                                               const CompatValue* value);
// `type` 0: `number` is an integer; 2: `text` is a float; else `text` is the text.
using StringsResultCallback = int32_t __stdcall(int32_t code, uint32_t reserved, ExtenderServices* services,
                                                int32_t type, int32_t number, const char* text);

// Exported as "_TAVExtender@48" by a level-1 extender.
using StringsEntry = int32_t __stdcall(HWND owner, HINSTANCE host, uint32_t magic, int32_t selector,
                                       StringsResultCallback* answer, ExtenderServices* services, uint32_t* slotWord,
                                       const char* s1, const char* s2, const char* s3, const char* s4, const char* s5);

enum ExtenderQueryRequest : int32_t {
    kQueryVersion = 1,  // may write a version text into the buffer; answers the version number
    kQueryLevel = 2,    // the buffer holds `size` interface levels; answers the chosen one
};

// Exported as "_TAVExtenderQuery@12".
using ExtenderQuery = int32_t __stdcall(int32_t request, void* buffer, int32_t size);

}  // namespace tav
