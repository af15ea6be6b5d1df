// What any extender is built on. The two exports hand every call to the one instance of a class derived from
// CTavExtender, which answers through the interpreter's result callback. Nothing here links against the interpreter:
// all of it passes through the records and the callbacks of each call, which are valid for that call only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tav/extender_interface.h"

namespace tav::ext {

class CTavExtender;

// A function of the extender. `arguments` holds `count` records.
using ExtenderHandler = int32_t (CTavExtender::*)(HWND owner, HINSTANCE host, uint32_t* slotWord,
                                                  ExtenderValue* arguments, int32_t count);

#pragma pack(push, 4)

// A row of an extender's function table. The first 56 bytes are laid out as a KeywordRow, so a row is described by
// copying them. The table ends with a row whose id is kEndOfTable.
struct ExtenderFunctionEntry {
    static constexpr int32_t kEndOfTable = -1;

    int32_t id;
    int32_t kind;
    uint64_t argTypes;  // an ArgumentType in each four bits, the first argument lowest
    uint32_t counts;    // the required arguments in the low byte, the optional ones in the next
    uint16_t nameLength;
    char name[34];
    ExtenderHandler handler;
};

#pragma pack(pop)

static_assert(offsetof(ExtenderFunctionEntry, handler) == sizeof(KeywordRow));

constexpr uint32_t ArgumentCounts(uint8_t required, uint8_t optional) { return required | optional << 8; }

// The messages of the framework, in every extender's string table.
enum FrameworkMessage : int32_t {
    kMsgParameterMissing = 300,  // + the argument's number
    kMsgParameterNotNumber = 310,
    kMsgParameterOutOfRange = 320,
    kMsgParameterNotString = 330,
    kMsgInvalidOption = 138,
    kMsgSystemError = 8003,
    kMsgUnknownSystemError = 8004,
    kMsgOutOfMemory = 8006,
    kMsgAccessDenied = 8007,
};

// Thrown where a handler cannot go on; the entry turns it into an error result.
struct HResultError {
    HRESULT hr;
};

class CTavExtender {
public:
    static constexpr uint32_t kInitialVersion = 10001;
    static constexpr uint32_t kOldestServiceVersion = 1005;
    static constexpr int32_t kInterfaceLevel = 5;
    static constexpr size_t kNameSize = 262;
    static constexpr size_t kDescriptionSize = 256;

    CTavExtender();
    CTavExtender(const CTavExtender&) = delete;
    CTavExtender& operator=(const CTavExtender&) = delete;
    virtual ~CTavExtender();

    // The one instance, made by the derived class's static initialisation.
    static CTavExtender* instance;

    // What the two exports do.
    int32_t Query(int32_t type, void* a, int32_t b);
    int32_t Call(HWND owner, HINSTANCE host, uint32_t magic, int32_t selector, ResultCallback* answer,
                 ExtenderServices* services, uint32_t* slotWord, void* a8, int32_t a9, ExtenderValue* result);

    virtual ExtenderFunctionEntry* GetFunctionTable() = 0;
    // Copies the description into the buffer and answers the version number.
    virtual int32_t QueryDescription(char* buffer, int32_t size);
    virtual int32_t NegotiateLevel(const int32_t* levels, int32_t count);
    // The number of functions, or -1 with a text in the buffer.
    virtual int32_t Initialize(HWND owner, HINSTANCE host, uint32_t* slotWord, char* errorText, int32_t size);
    virtual int32_t DescribeFunction(HWND owner, HINSTANCE host, uint32_t* slotWord, KeywordRow* row, int32_t index);
    virtual int32_t Unload(HWND owner, HINSTANCE host, uint32_t* slotWord, void* a8, int32_t a9);

    // Each hands its value to the interpreter and answers what the callback answers.
    virtual int32_t ReturnValue(const ExtenderValue& value);
    virtual int32_t ReturnVariant(const VARIANT& variant);
    virtual int32_t ReturnString(const char* text);  // the text must live until the call returns
    virtual int32_t ReturnFloat(double real);
    virtual int32_t ReturnLong(int32_t integer);
    virtual int32_t ReturnInt(int32_t integer);
    // The text of message `number` with the result code, which is negative for an error.
    virtual int32_t ReturnMessage(int32_t code, int32_t number);
    // The script is cancelled; nothing is handed back.
    virtual int32_t CancelResult();

    // The interpreter's services, with the size of a record put in where they ask for it.
    virtual int32_t SvcVariable(const char* name, ExtenderValue* record, int32_t op);
    virtual int32_t SvcArrayElement(const ExtenderValue* array, int32_t s1, int32_t s2, int32_t s3, int32_t s4,
                                    int32_t s5, ExtenderValue* record, int32_t op);
    virtual int32_t SvcArray(ExtenderValue* record, void* other, uint32_t otherSize, int32_t op);
    virtual int32_t SvcBinaryBuffer(int32_t handle, int32_t bytes, int32_t op);

    // Fills the buffer with message `number` from the language file or the string table; answers its length.
    virtual int32_t LoadMessage(int32_t number, char* buffer, int32_t size);

    // An error result with code -3: message `number`, and the system's text below it when there is one.
    int32_t ReturnSystemError(int32_t number, std::string_view systemText);
    // The error result for an exception that a handler caught; call it inside the catch block.
    int32_t ReturnCaughtError();
    int32_t MapCaughtError(HRESULT hr);

    const std::string& name() const { return name_; }
    uint32_t version() const { return version_; }

protected:
    // Grows the work buffer to `size` bytes at least, keeping its text or not. False when that failed; the buffer is
    // then empty.
    bool GrowWorkBuffer(size_t size, bool keep);
    char* work() { return work_; }
    size_t workSize() const { return workSize_; }
    // The version in the library's own version resource, or nothing.
    std::optional<uint32_t> GetOwnFileVersion();
    int32_t FunctionCount();

    std::string name_;
    std::string description_;
    uint32_t version_ = kInitialVersion;

private:
    int32_t Answer(int32_t code);

    // The call now running
    uint32_t magic_ = 0;
    ResultCallback* answer_ = nullptr;
    ExtenderServices* services_ = nullptr;
    ExtenderValue* result_ = nullptr;
    int16_t selector_ = 0;

    char inline_[2048] = {};
    char* work_ = inline_;
    size_t workSize_ = sizeof inline_;
};

// The library's own module, kept by its entry.
extern HMODULE g_module;
BOOL ExtenderDllMain(HINSTANCE module, DWORD reason, void* reserved);

// Leading blanks, one optional sign, then decimal digits and nothing else.
std::optional<int32_t> IsSignedDecimal(std::string_view text);

// The message number and the system's text that belong to a failure.
struct MappedError {
    int32_t number;
    std::string systemText;
};
MappedError MapHResultToError(HRESULT hr);

}  // namespace tav::ext
