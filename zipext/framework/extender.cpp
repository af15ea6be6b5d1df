/*
 * Dispatches the interpreter's queries and calls and carries the results back. Call first stores
 * the callback, services and result record of the running call, then picks a setup step or a row
 * of the function table by selector. A handler answers through the Return methods, which fill the
 * record and then fire the callback. Messages and version data share one work buffer, which starts
 * as an inline array and moves to the heap when it must grow, so each use overwrites the text
 * before it.
 */
#include "zipext/framework/extender.h"

#include "base/library_unload.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tav::ext {

CTavExtender* CTavExtender::instance = nullptr;
HMODULE g_module = nullptr;

BOOL ExtenderDllMain(HINSTANCE module, DWORD reason, void* reserved) {
    // GetOwnFileVersion needs this handle: with a null module, Windows would name the host
    // program's file instead.
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    ReleaseRuntimeOnUnload(reason, reserved);
    return TRUE;
}

CTavExtender::CTavExtender() { instance = this; }

CTavExtender::~CTavExtender() {
    if (work_ != inline_) delete[] work_;
    // A later object may have taken over the pointer, so it is cleared only while it still points
    // here.
    if (instance == this) instance = nullptr;
}

int32_t CTavExtender::Query(int32_t type, void* a, int32_t b) {
    // Only the low 16 bits choose the query; the upper half is ignored.
    switch (static_cast<int16_t>(type)) {
        case kQueryVersion: return QueryDescription(static_cast<char*>(a), b);
        case kQueryLevel: return NegotiateLevel(static_cast<const int32_t*>(a), b);
        default: return 0;
    }
}

int32_t CTavExtender::Call(HWND owner, HINSTANCE host, uint32_t magic, int32_t selector, ResultCallback* answer,
                           ExtenderServices* services, uint32_t* slotWord, void* a8, int32_t a9,
                           ExtenderValue* result) {
    magic_ = magic;
    answer_ = answer;
    services_ = services;
    result_ = result;
    selector_ = static_cast<int16_t>(selector);
    // a8 and a9 change meaning with the selector: an error text and its size, a row and its index,
    // or the argument records and their count.
    switch (selector) {
        case kSelectInitialize: return Initialize(owner, host, slotWord, static_cast<char*>(a8), a9);
        case kSelectDescribe: return DescribeFunction(owner, host, slotWord, static_cast<KeywordRow*>(a8), a9);
        case kSelectUnload: return Unload(owner, host, slotWord, a8, a9);
        default: break;
    }
    if (selector < kSelectUnload) return -1;
    // Without a table the count is -1, so a selector from -1 up stops here before the null table
    // is indexed.
    if (selector >= FunctionCount()) return ReturnSystemError(kMsgUnknownSystemError, {});
    const ExtenderHandler handler = GetFunctionTable()[selector].handler;
    return (this->*handler)(owner, host, slotWord, static_cast<ExtenderValue*>(a8), a9);
}

int32_t CTavExtender::FunctionCount() {
    const ExtenderFunctionEntry* table = GetFunctionTable();
    if (!table) return -1;
    int32_t count = 0;
    while (table[count].id != ExtenderFunctionEntry::kEndOfTable) ++count;
    return count;
}

int32_t CTavExtender::QueryDescription(char* buffer, int32_t size) {
    if (buffer && size > 0) {
        // Room for the terminator is taken off first: a size of 300 allows 255 characters, a size
        // of 10 allows 9.
        const size_t room = std::min<size_t>(size, kDescriptionSize) - 1;
        const size_t length = std::min(description_.size(), room);
        memcpy(buffer, description_.data(), length);
        buffer[length] = 0;
    }
    // When the resource cannot be read, the version keeps its last value, at first
    // kInitialVersion.
    if (const auto version = GetOwnFileVersion()) version_ = *version;
    return static_cast<int32_t>(version_);
}

int32_t CTavExtender::NegotiateLevel(const int32_t* levels, int32_t count) {
    if (!levels) return -1;
    // A negative count is taken as 0, so the end never lies before the start. The levels {3, 5}
    // give 5, and {3, 4} give -1.
    return std::find(levels, levels + std::max(count, 0), kInterfaceLevel) != levels + std::max(count, 0)
               ? kInterfaceLevel
               : -1;
}

int32_t CTavExtender::Initialize(HWND, HINSTANCE, uint32_t*, char* errorText, int32_t size) {
    if (services_ && services_->version < kOldestServiceVersion) {
        if (errorText && size > 0) {
            constexpr std::string_view kTooOld = "Need newer version of TAV DLL";
            memset(errorText, 0, size);
            // At most size - 1 bytes are copied, so the last zero from memset ends a text that was
            // cut.
            memcpy(errorText, kTooOld.data(), std::min<size_t>(kTooOld.size(), size - 1));
        }
        return -1;
    }
    return FunctionCount();
}

int32_t CTavExtender::DescribeFunction(HWND, HINSTANCE, uint32_t*, KeywordRow* row, int32_t index) {
    if (index < 0 || index >= FunctionCount() || !row) return 0;
    ExtenderFunctionEntry& entry = GetFunctionTable()[index];
    // The table itself is changed, so it must be writable. An index is never negative here, so the
    // id cannot turn into the end mark that FunctionCount looks for.
    entry.id = index;
    // Ends the name within its 34 bytes, so that CharLowerA and strlen cannot run on into the
    // handler.
    entry.name[sizeof entry.name - 1] = 0;
    CharLowerA(entry.name);
    entry.nameLength = static_cast<uint16_t>(strlen(entry.name));
    memcpy(row, &entry, sizeof *row);
    return 1;
}

int32_t CTavExtender::Unload(HWND, HINSTANCE, uint32_t*, void*, int32_t) { return 1; }

int32_t CTavExtender::Answer(int32_t code) { return answer_ ? answer_(code, magic_, services_, result_) : code; }

int32_t CTavExtender::ReturnValue(const ExtenderValue& value) {
    // Without a result record the value is dropped: the callback is not called, and 0 is returned.
    if (!result_) return 0;
    result_->variant = value.variant;
    result_->real = value.real;
    result_->integer = value.integer;
    result_->flags = value.flags;
    result_->text = value.text;
    return Answer(0);
}

int32_t CTavExtender::ReturnVariant(const VARIANT& variant) {
    if (!result_) return 0;
    result_->variant = variant;
    // The flag tells the interpreter which field counts; the other fields keep what they held.
    result_->flags = VF_VARIANT;
    return Answer(0);
}

int32_t CTavExtender::ReturnString(const char* text) {
    if (!result_) return 0;
    result_->text = text;
    result_->flags = VF_STRING;
    return Answer(0);
}

int32_t CTavExtender::ReturnFloat(double real) {
    if (!result_) return 0;
    result_->real = real;
    result_->flags = VF_FLOAT;
    return Answer(0);
}

int32_t CTavExtender::ReturnLong(int32_t integer) { return ReturnInt(integer); }

int32_t CTavExtender::ReturnInt(int32_t integer) {
    if (!result_) return 0;
    result_->integer = integer;
    result_->flags = VF_INT;
    return Answer(0);
}

int32_t CTavExtender::ReturnMessage(int32_t code, int32_t number) {
    // The inline buffer already has 2048 bytes, so this allocates only after a failed growth has
    // set the size to 0.
    GrowWorkBuffer(512, false);
    LoadMessage(number, work_, static_cast<int32_t>(workSize_));
    if (!result_) return code;
    // The record points into the work buffer, so nothing may load or grow that buffer before the
    // callback has run.
    result_->text = work_;
    result_->flags = VF_STRING;
    return Answer(code);
}

int32_t CTavExtender::CancelResult() { return kAnswerCancel; }

int32_t CTavExtender::ReturnSystemError(int32_t number, std::string_view systemText) {
    GrowWorkBuffer(2048, false);
    const size_t length = LoadMessage(number, work_, static_cast<int32_t>(workSize_));
    if (!systemText.empty()) {
        constexpr std::string_view kBelow = "\r\n\t";
        // A message of 20 characters and a system text of 30 need 20 + 3 + 30 + 1 = 54 bytes,
        // which usually fit already. A longer text moves the buffer, and `keep` carries the
        // message along.
        if (GrowWorkBuffer(length + kBelow.size() + systemText.size() + 1, true)) {
            // Taken after the growth, which may have moved the buffer.
            char* end = work_ + strlen(work_);
            memcpy(end, kBelow.data(), kBelow.size());
            memcpy(end + kBelow.size(), systemText.data(), systemText.size());
            end[kBelow.size() + systemText.size()] = 0;
        }
    }
    if (!result_) return kAnswerSevereError;
    result_->text = work_;
    result_->flags = VF_STRING;
    return Answer(kAnswerSevereError);
}

int32_t CTavExtender::ReturnCaughtError() {
    try {
        throw;
    } catch (const HResultError& failure) {
        return MapCaughtError(failure.hr);
    } catch (const std::bad_alloc&) {
        return MapCaughtError(E_OUTOFMEMORY);
    } catch (...) {
        // Other exceptions carry no code, so the thread's last Windows error stands in. If that is
        // 0, the HRESULT is 0 too, and MapHResultToError answers with the unknown error.
        return MapCaughtError(HRESULT_FROM_WIN32(GetLastError()));
    }
}

int32_t CTavExtender::MapCaughtError(HRESULT hr) {
    const MappedError mapped = MapHResultToError(hr);
    return ReturnSystemError(mapped.number, mapped.systemText);
}

int32_t CTavExtender::SvcVariable(const char* name, ExtenderValue* record, int32_t op) {
    if (!services_ || !services_->variable) return -1;
    return services_->variable(services_->state, name, record, sizeof(ExtenderValue), op);
}

int32_t CTavExtender::SvcArrayElement(const ExtenderValue* array, int32_t s1, int32_t s2, int32_t s3, int32_t s4,
                                      int32_t s5, ExtenderValue* record, int32_t op) {
    if (!services_ || !services_->arrayElement) return -1;
    return services_->arrayElement(services_->state, array, s1, s2, s3, s4, s5, record, sizeof(ExtenderValue), op);
}

int32_t CTavExtender::SvcArray(ExtenderValue* record, void* other, uint32_t otherSize, int32_t op) {
    if (!services_ || !services_->array) return -1;
    return services_->array(services_->state, record, sizeof(ExtenderValue), other, otherSize, op);
}

int32_t CTavExtender::SvcBinaryBuffer(int32_t handle, int32_t bytes, int32_t op) {
    if (!services_ || !services_->binaryBuffer) return -1;
    return services_->binaryBuffer(services_->state, handle, bytes, op);
}

bool CTavExtender::GrowWorkBuffer(size_t size, bool keep) {
    if (size <= workSize_) return true;
    char* grown = new (std::nothrow) char[size];
    if (!grown) {
        // The texts that need the buffer are then cut to nothing.
        if (work_ != inline_) delete[] work_;
        work_ = inline_;
        inline_[0] = 0;
        workSize_ = 0;
        return false;
    }
    if (keep) {
        // The old size is below the new one, as the first test shows, so the whole old buffer
        // fits.
        memcpy(grown, work_, workSize_);
    } else {
        grown[0] = 0;
    }
    if (work_ != inline_) delete[] work_;
    work_ = grown;
    workSize_ = size;
    return true;
}

std::optional<uint32_t> CTavExtender::GetOwnFileVersion() {
    char file[MAX_PATH];
    if (!GetModuleFileNameA(g_module, file, sizeof file)) return std::nullopt;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    // The version data fills the work buffer, and the pointers found below lead into it, so the
    // buffer must stay as it is until the digits are read.
    if (size == 0 || !GrowWorkBuffer(size, false) || !GetFileVersionInfoA(file, 0, size, work_)) return std::nullopt;

    WORD language = 1033, codePage = 1200;
    WORD* translation = nullptr;
    UINT length = 0;
    if (VerQueryValueA(work_, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
        length >= 2 * sizeof(WORD)) {
        language = translation[0];
        codePage = translation[1];
    }
    char path[64];
    // The defaults 1033 and 1200 give "\StringFileInfo\040904b0\FileVersion".
    wsprintfA(path, "\\StringFileInfo\\%04x%04x\\%s", language, codePage, "FileVersion");
    char* value = nullptr;
    if (!VerQueryValueA(work_, path, reinterpret_cast<void**>(&value), &length) || !value) return std::nullopt;
    uint32_t version = 0;
    // Stops at the first character that is no digit: "10002" gives 10002, but "1.2" gives 1.
    for (const char* at = value; *at >= '0' && *at <= '9'; ++at) version = version * 10 + (*at - '0');
    return version;
}

// "  -12" gives -12, while "12 ", a lone sign and an empty text give nothing.
std::optional<int32_t> IsSignedDecimal(std::string_view text) {
    size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos) return std::nullopt;
    const bool negative = text[at] == '-';
    if (text[at] == '+' || text[at] == '-') ++at;
    if (at == text.size()) return std::nullopt;
    // Unsigned, so that a long number wraps instead of overflowing a signed type: 4294967295 comes
    // out as -1.
    uint32_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        value = value * 10 + (text[at] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

MappedError MapHResultToError(HRESULT hr) {
    constexpr HRESULT kUnknown[] = {
        static_cast<HRESULT>(0x8007001F), E_POINTER, E_ABORT, E_FAIL, E_HANDLE, E_INVALIDARG,
        static_cast<HRESULT>(0x800704B8)};
    // Success codes and these general failures get the unknown error without asking the system for
    // a text.
    if (hr >= 0 || std::find(std::begin(kUnknown), std::end(kUnknown), hr) != std::end(kUnknown)) {
        return {kMsgUnknownSystemError, {}};
    }
    // The Win32 and the storage code of the same failure share one message.
    switch (static_cast<uint32_t>(hr)) {
        case 0x8007000E:
        case 0x80030008: return {kMsgOutOfMemory, {}};
        case 0x80070005:
        case 0x80030005: return {kMsgAccessDenied, {}};
        default: break;
    }
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32) {
        char* text = nullptr;
        const DWORD length = FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, hr,
            MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
        std::string systemText;
        for (DWORD i = 0; i < length; ++i) {
            // Line ends are dropped and tabs become blanks, so the text stays one line below the
            // message that ReturnSystemError puts above it.
            if (text[i] == '\r' || text[i] == '\n') continue;
            systemText += text[i] == '\t' ? ' ' : text[i];
        }
        // FormatMessageA allocated the text, so it is released with LocalFree. After a failure the
        // pointer is null and the length 0, and the loop above does not run.
        if (text) LocalFree(text);
        if (!systemText.empty()) return {kMsgSystemError, systemText};
    }
    return {kMsgUnknownSystemError, {}};
}

}  // namespace tav::ext
