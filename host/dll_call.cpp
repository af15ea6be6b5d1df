// DllLoad, DllFree, DllCall, DllCallCdecl and DataCast.
//
// DllCall reads its own arguments from the statement: the DLL, then "type:entry", then up to 20 "type:value" items
// ("lpnull" alone). Each is converted to its stack words before anything is called, and the cells that hold the
// texts and buffers those words point at live until the call has returned. Every call runs under the exception
// guard, so that a fault in foreign code ends the statement and not the host.
#include "host/dll_call.h"

#include <bit>

#include "base/number_text.h"
#include "base/paths.h"
#include "builtins/data/binary_buffer.h"
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/evaluator.h"
#include "engine/upcalls.h"
#include "host/dll_struct.h"
#include "host/native_call.h"

namespace tav {

// Resumes a call that faulted; see native_call.S.
extern "C" void TavGuardRecover();

// The handler of the exception record that a guarded call links. It takes every exception: the call ends at once
// and the stub finds its own frame again through the record, which sits in that frame.
extern "C" EXCEPTION_DISPOSITION TavGuardHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    const auto* registration = static_cast<const uint32_t*>(establisher);
    context->Esp = reinterpret_cast<uintptr_t>(establisher);
    context->Ebp = registration[2];
    context->Eip = reinterpret_cast<uintptr_t>(&TavGuardRecover);
    return ExceptionContinueExecution;
}

namespace {

constexpr size_t kLongestDllName = 259;
constexpr size_t kLongestEntryName = 127;
constexpr int kMaxDllArguments = 20;

enum class ArgType : uint8_t { Word, Long, Lpstr, Lpbinary, Lpnull, Double, Lpwstr, Callback, Lpstruct, LongPtr };
enum class ReturnType : uint8_t { Word = 0, Long = 1, Lpstr = 2, Void = 4, Double = 5, Lpwstr = 6, LongPtr = 7 };

template <class Code>
struct TypeWord {
    const char* word;
    Code code;
};

constexpr TypeWord<ArgType> kArgTypes[] = {
    {"word", ArgType::Word},         {"long", ArgType::Long},         {"lpstr", ArgType::Lpstr},
    {"lpbinary", ArgType::Lpbinary}, {"lpnull", ArgType::Lpnull},     {"double", ArgType::Double},
    {"lpwstr", ArgType::Lpwstr},     {"callback", ArgType::Callback}, {"lpstruct", ArgType::Lpstruct},
    {"long_ptr", ArgType::LongPtr},
};

constexpr TypeWord<ReturnType> kReturnTypes[] = {
    {"word", ReturnType::Word},        {"long", ReturnType::Long},     {"lpstr", ReturnType::Lpstr},
    {"void", ReturnType::Void},        {"double", ReturnType::Double}, {"lpwstr", ReturnType::Lpwstr},
    {"long_ptr", ReturnType::LongPtr},
};

template <class Code, size_t N>
std::optional<Code> LookUp(const TypeWord<Code> (&table)[N], std::string_view word) {
    for (const auto& row : table) {
        if (EqualsNoCase(word, row.word)) return row.code;
    }
    return std::nullopt;
}

// A bare type word at the cursor, looked up in the table.
template <class Code, size_t N>
std::optional<Code> ReadTypeWord(Context& ctx, const TypeWord<Code> (&table)[N]) {
    if (!get_string_token(ctx)) {
        ctx.ClearError();
        return std::nullopt;
    }
    return LookUp(table, ctx.token().text);
}

bool AtItemEnd(const Context& ctx) {
    const Keyword code = ctx.token().type == TC_NAME ? ctx.token().code : Keyword::None;
    return code == Keyword::Comma || code == Keyword::CloseParen;
}

bool IsCloseParen(const Context& ctx) { return ctx.token().type == TC_NAME && ctx.token().code == Keyword::CloseParen; }

// The parsed call. Its cells own what the stack words point at, and the clean-up gives back what they hold.
struct DllCallItems : Pinned {
    explicit DllCallItems(Context& ctx) : ctx(ctx) {}
    ~DllCallItems() { CleanUp(); }

    Context& ctx;
    std::string dll;
    std::string entryName;
    std::optional<uint16_t> ordinal;
    ReturnType returnType = ReturnType::Long;
    int count = 0;
    std::array<ValueCell, kMaxDllArguments> cells;
    std::array<ArgType, kMaxDllArguments> types{};
    std::array<double, kMaxDllArguments> doubles{};
    std::array<uint32_t, kMaxDllArguments> words{};

    void CleanUp() {
        const int used = std::exchange(count, 0);
        for (int i = 0; i < used; ++i) {
            ValueCell& cell = cells[i];
            // A callback counts only once it has been bound: a refused handle must not lower the count that
            // protects the callbacks of an outer call still running.
            if (types[i] == ArgType::Callback && words[i] != 0) {
                int32_t& active = ctx.dllCalls->callbacksActive;
                active = std::max(active - 1, 0);
            } else if (types[i] == ArgType::Lpbinary) {
                if (!ctx.Failed()) FindBuffer(ctx, cell.integer);
            }
            FreeValue(ctx, cell);
        }
    }
};

bool ToInt(Context& ctx, Value& cell, Error error) {
    return ConvertToInt(ctx, cell, true) || ctx.FailUnlessFailed(error);
}

template <class Char>
uint32_t TextAddress(const Context& ctx, const Value& cell) {
    return cell.Has(kIsWide<Char> ? VF_WIDE : VF_STRING) && (kIsWide<Char> ? cell.wide : cell.text)
               ? PointerToInt(TextOf<Char>(ctx, cell).data())
               : 0;
}

// Makes the cell's stack word; a double's two words are made at the call.
bool ConvertArgument(Context& ctx, DllCallItems& items, int i, bool callerCleans) {
    ValueCell& cell = items.cells[i];
    uint32_t& word = items.words[i];
    switch (items.types[i]) {
        case ArgType::Word:
            if (!ToInt(ctx, cell, Error::DllCallNotShort)) return false;
            word = static_cast<uint16_t>(cell.integer);
            return true;
        case ArgType::Long:
        case ArgType::LongPtr:
            if (!ToInt(ctx, cell, Error::DllCallNotLong)) return false;
            word = static_cast<uint32_t>(cell.integer);
            return true;
        case ArgType::Lpstr:
            if (!ConvertToString(ctx, cell)) return ctx.FailUnlessFailed(Error::DllCallNotString);
            word = TextAddress<char>(ctx, cell);
            return true;
        case ArgType::Lpwstr:
            if (!ConvertToWide(ctx, cell)) return ctx.FailUnlessFailed(Error::DllCallNotString);
            word = TextAddress<wchar_t>(ctx, cell);
            return true;
        case ArgType::Lpbinary: {
            if (!ToInt(ctx, cell, Error::BinaryBadHandle)) return false;
            const BinarySlot* buffer = FindBuffer(ctx, cell.integer);
            if (!buffer) return false;
            word = PointerToInt(buffer->data);
            return true;
        }
        case ArgType::Lpnull: word = 0; return true;
        case ArgType::Double:
            if (!ConvertToFloat(ctx, cell)) return ctx.FailUnlessFailed(Error::DllCallNotDouble);
            items.doubles[i] = cell.real;
            return true;
        case ArgType::Callback: {
            if (!ToInt(ctx, cell, Error::NotACallbackHandle)) return false;
            void* thunk = BindCallbackArgument(ctx, cell.integer, callerCleans);
            if (!thunk) return false;
            word = PointerToInt(thunk);
            return true;
        }
        case ArgType::Lpstruct: {
            if (!ToInt(ctx, cell, Error::NotADllStructHandle)) return false;
            const int32_t address = DllStructAddress(ctx, cell.integer);
            if (!address && ctx.Failed()) return false;
            word = static_cast<uint32_t>(address);
            return true;
        }
    }
    return ctx.Fail(Error::Internal);
}

// The first two items: the DLL, and the return type with the entry. The current token is the '('.
bool ParseHead(Context& ctx, DllCallItems& items, ValueCell& scratch) {
    if (!get_token(ctx)) return false;
    if (IsCloseParen(ctx)) return ctx.Fail(Error::DllCallTooFewParameters);
    if (!ProcessSubExpression(ctx, scratch)) return false;
    if (!(ctx.token().type == TC_NAME && ctx.token().code == Keyword::Comma)) {
        return ctx.Fail(Error::DllCallTooFewParameters);
    }
    if (!ConvertToString(ctx, scratch)) return ctx.FailUnlessFailed(Error::DllCallBadDllName);
    items.dll = TextOf(ctx, scratch);
    if (items.dll.size() > kLongestDllName) return ctx.Fail(Error::DllCallBadDllName);

    const auto returnType = ReadTypeWord(ctx, kReturnTypes);
    if (!returnType) return ctx.Fail(Error::DllCallBadReturnType);
    items.returnType = *returnType;
    if (!get_token(ctx)) return false;
    if (!(ctx.token().type == TC_NAME && ctx.token().code == Keyword::Colon)) {
        return ctx.Fail(Error::DllCallMissingColon);
    }
    SetInt(ctx, scratch, 0);
    if (!EvalNext(ctx, scratch)) return false;
    if (!AtItemEnd(ctx)) return ctx.Fail(Error::DllCallBadEntryName);
    if (ConvertToInt(ctx, scratch, false)) {
        items.ordinal = static_cast<uint16_t>(scratch.integer);
        return true;
    }
    if (!ConvertToString(ctx, scratch)) return ctx.FailUnlessFailed(Error::DllCallBadEntryName);
    items.entryName = TextOf(ctx, scratch);
    return items.entryName.size() <= kLongestEntryName || ctx.Fail(Error::DllCallBadEntryName);
}

// The further items, up to the ')', which stays the current token.
bool ParseArguments(Context& ctx, DllCallItems& items, ValueCell& scratch, bool callerCleans) {
    while (!IsCloseParen(ctx)) {
        if (items.count == kMaxDllArguments) return ctx.Fail(Error::DllCallTooManyParameters);
        const auto type = ReadTypeWord(ctx, kArgTypes);
        if (!type) return ctx.Fail(Error::DllCallBadParameterType);
        SetInt(ctx, scratch, 0);
        if (!get_token(ctx)) return false;
        if (*type != ArgType::Lpnull) {
            if (!(ctx.token().type == TC_NAME && ctx.token().code == Keyword::Colon)) {
                return ctx.Fail(Error::DllCallMissingColon);
            }
            if (!EvalNext(ctx, scratch)) return false;
        }
        if (!AtItemEnd(ctx)) return ctx.Fail(Error::DllCallBadPunctuation);
        const int i = items.count++;
        items.types[i] = *type;
        InitValue(items.cells[i]);
        MoveValue(ctx, scratch, items.cells[i]);
        items.cells[i].ForgetOrigin();
        if (!ConvertArgument(ctx, items, i, callerCleans)) return false;
    }
    return true;
}

std::vector<uint32_t> StackWords(const DllCallItems& items) {
    std::vector<uint32_t> words;
    for (int i = 0; i < items.count; ++i) {
        if (items.types[i] == ArgType::Double) {
            const auto bits = std::bit_cast<uint64_t>(items.doubles[i]);
            words.push_back(static_cast<uint32_t>(bits));
            words.push_back(static_cast<uint32_t>(bits >> 32));
        } else {
            words.push_back(items.words[i]);
        }
    }
    return words;
}

void ShowStackBox(Context& ctx, uint32_t before, uint32_t after) {
    const std::string text =
        Format("%s: %ld <%lx> %s: %ld <%lx>", LoadMyString(Msg::OldStackPointer).c_str(), static_cast<long>(before),
               static_cast<unsigned long>(before), LoadMyString(Msg::NewStackPointer).c_str(), static_cast<long>(after),
               static_cast<unsigned long>(after));
    MessageBoxOrLog(ctx, ctx.host.window, text, LoadMyString(Msg::DllCallBadParameterList), MB_SETFOREGROUND);
}

// A text that a foreign function returned; a null address is the empty text.
template <class Char>
bool ReturnForeignText(Call& call, uint32_t address) {
    const Char* text = IntToPointer<const Char*>(static_cast<int32_t>(address));
    if (!text) return call.Return(TextView<Char>());
    const bool unreadable = kIsWide<Char> ? IsBadStringPtrW(reinterpret_cast<LPCWSTR>(text), UINT_MAX)
                                          : IsBadStringPtrA(reinterpret_cast<LPCSTR>(text), UINT_MAX);
    if (unreadable) return call.Fail(Error::MemoryUnreadable);
    return call.Return(TextView<Char>(text));
}

bool ReturnResult(Call& call, ReturnType type, const NativeCallFrame& frame) {
    switch (type) {
        case ReturnType::Word: return call.Return(static_cast<int32_t>(frame.eax & 0xFFFF));
        case ReturnType::Long:
        case ReturnType::LongPtr: return call.Return(static_cast<int32_t>(frame.eax));
        case ReturnType::Lpstr: return ReturnForeignText<char>(call, frame.eax);
        case ReturnType::Lpwstr: return ReturnForeignText<wchar_t>(call, frame.eax);
        case ReturnType::Void: return true;
        case ReturnType::Double: return call.Return(frame.hasReal ? frame.real : 0.0);
    }
    return call.Fail(Error::Internal);
}

bool Execute(Call& call, DllCallItems& items, bool callerCleans) {
    Context& ctx = call.ctx;
    HMODULE module = nullptr;
    Library loaded;
    if (items.dll.starts_with('?')) {
        module = IntToPointer<HMODULE>(StringToLong(std::string_view(items.dll).substr(1)));
    } else {
        if (!LocateFile<char>(items.dll)) return call.Fail(Error::DllNotFound);
        loaded = Library(LoadLibraryA(items.dll.c_str()));
        module = loaded.get();
    }
    if (!module) return call.Fail(Error::DllNotLoadable);
    const FARPROC entry =
        GetProcAddress(module, items.ordinal ? MAKEINTRESOURCEA(*items.ordinal) : items.entryName.c_str());
    if (!entry) return call.Fail(Error::DllEntryNotFound);

    const std::vector<uint32_t> words = StackWords(items);
    NativeCallFrame frame{.entry = reinterpret_cast<const void*>(entry),
                          .words = words.data(),
                          .count = static_cast<uint32_t>(words.size()),
                          .callerCleans = callerCleans,
                          .guarded = true};
    TavNativeCall(&frame);
    ctx.error.dllLastError = static_cast<int32_t>(GetLastError());

    // A fault inside the function is the same error as a stack it left unbalanced, since the stack was restored for
    // both; only a difference has two figures to show.
    if (frame.faulted || frame.espAfter != frame.espBefore) {
        if (!frame.faulted) ShowStackBox(ctx, frame.espBefore, frame.espAfter);
        return call.Fail(Error::DllCallStackMismatch);
    }
    return ReturnResult(call, items.returnType, frame);
}

template <bool Cdecl>
bool DllCall(Call& call) {
    Context& ctx = call.ctx;
    DllCallItems items(ctx);
    ScopedCell scratch(ctx);
    if (!ParseHead(ctx, items, scratch) || !ParseArguments(ctx, items, scratch, Cdecl)) return false;
    if (!Execute(call, items, Cdecl)) return false;
    items.CleanUp();
    return !ctx.Failed();
}

bool DllLoad(Call& call) {
    DllCallState& state = *call.ctx.dllCalls;
    const auto free = std::ranges::find(state.loads, nullptr);
    if (free == state.loads.end()) return call.Fail(Error::TooManyDllLoads);
    HMODULE module;
    {
        const QuietSystemErrors quiet(SEM_NOOPENFILEERRORBOX);
        module = LoadLibraryA(call.Str(1).c_str());
    }
    if (!module) {
        const DWORD code = GetLastError();
        return call.Fail(code == ERROR_FILE_NOT_FOUND || code == ERROR_DLL_NOT_FOUND ? Error::DllNotFound
                                                                                     : Error::DllNotLoadable);
    }
    *free = module;
    ++state.loadCount;
    return call.Return("?" + LongToString(PointerToInt(module)));
}

bool DllFree(Call& call) {
    const CStr text = call.Str(1);
    DllCallState& state = *call.ctx.dllCalls;
    if (!text.starts_with('?')) return call.Fail(Error::DllFreeBadHandle);
    const auto module = IntToPointer<HMODULE>(StringToLong(text.substr(1)));
    const auto slot = module ? std::ranges::find(state.loads, module) : state.loads.end();
    if (slot == state.loads.end()) return call.Fail(Error::DllFreeBadHandle);
    FreeLibrary(module);
    *slot = nullptr;
    --state.loadCount;
    return true;
}

bool DataCast(Call& call) {
    Context& ctx = call.ctx;
    ValueCell& value = call.Arg(1);
    switch (call.Int(2)) {
        case 0:
            if (!ConvertToInt(ctx, value, true)) return ctx.FailUnlessFailed(Error::NotConvertibleToNumber);
            return call.Return(static_cast<double>(std::bit_cast<float>(value.integer)));
        case 1:
            if (!ConvertToFloat(ctx, value)) return ctx.FailUnlessFailed(Error::NotConvertibleToFloat);
            return call.Return(std::bit_cast<int32_t>(static_cast<float>(value.real)));
        default: return call.Fail(Error::InvalidMode);
    }
}

}  // namespace

extern const BuiltinTable kDllCallBuiltins = {
    {Keyword::DataCast, DataCast}, {Keyword::DllCall, DllCall<false>}, {Keyword::DllCallCdecl, DllCall<true>},
    {Keyword::DllFree, DllFree},   {Keyword::DllLoad, DllLoad},
};

}  // namespace tav
