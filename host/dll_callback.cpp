// DllCallbackCreate and DllCallbackDestroy, the thunks, and the dispatcher that runs a script's function when
// foreign code calls a thunk.
//
// A thunk is 12 bytes of executable memory: "mov edx, descriptor; mov eax, TavCallbackEntry; jmp eax". The entry
// (native_call.S) hands the descriptor and the caller's arguments to TavDispatchCallback, and removes the arguments
// itself unless the convention of the last DLL call that passed the callback was cdecl.
#include <bit>

#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/upcalls.h"
#include "engine/user_functions.h"
#include "host/dll_call.h"
#include "host/native_call.h"

namespace tav {
namespace {

constexpr size_t kThunkSize = 12;
constexpr int kMaxCallbackParameters = 16;

struct CallbackWord {
    const char* word;
    CallbackType type;
};

constexpr CallbackWord kParameterTypes[] = {
    {"word", CallbackType::Word},     {"long", CallbackType::Long},     {"lpstr", CallbackType::Lpstr},
    {"lpnull", CallbackType::Lpnull}, {"double", CallbackType::Double}, {"lpwstr", CallbackType::Lpwstr},
};
constexpr CallbackWord kReturnTypes[] = {
    {"word", CallbackType::Word},
    {"long", CallbackType::Long},
    {"double", CallbackType::Double},
    {"void", CallbackType::Void},
};

template <size_t N>
std::optional<CallbackType> LookUp(const CallbackWord (&table)[N], std::string_view word) {
    for (const auto& row : table) {
        if (EqualsNoCase(word, row.word)) return row.type;
    }
    return std::nullopt;
}

void* MakeThunk(HGLOBAL descriptor) {
    auto* code = static_cast<uint8_t*>(VirtualAlloc(nullptr, kThunkSize, MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    if (!code) return nullptr;
    const uint32_t handle = PointerToInt(descriptor);
    const uint32_t target = PointerToInt(reinterpret_cast<const void*>(&TavCallbackEntry));
    code[0] = 0xBA;
    memcpy(code + 1, &handle, 4);
    code[5] = 0xB8;
    memcpy(code + 6, &target, 4);
    code[10] = 0xFF;
    code[11] = 0xE0;
    FlushInstructionCache(GetCurrentProcess(), code, kThunkSize);
    return code;
}

// The thunk and the block of a descriptor; the handle is cleared.
void Release(HGLOBAL& descriptor) {
    if (!descriptor) return;
    if (const GlobalLocked<CallbackDescriptor> locked(descriptor); locked && locked.get()->thunk) {
        VirtualFree(locked.get()->thunk, 0, MEM_RELEASE);
    }
    GlobalFree(std::exchange(descriptor, nullptr));
}

std::optional<int> SlotOf(int32_t handle) {
    const int64_t slot = int64_t{handle} - kCallbackHandleBase;
    if (slot < 0 || slot >= kCallbackSlots) return std::nullopt;
    return static_cast<int>(slot);
}

// The parameters as the function gets them, read upwards from the first argument word.
bool ConvertParameters(Context& ctx, const CallbackDescriptor& descriptor, const uint32_t* words,
                       std::span<ValueCell> cells) {
    for (int i = 0; i < descriptor.parameterCount; ++i) {
        ValueCell& cell = cells[i];
        const uint32_t word = *words++;
        switch (descriptor.parameterTypes[i]) {
            case CallbackType::Word: cell.integer = static_cast<uint16_t>(word); break;
            case CallbackType::Long: cell.integer = static_cast<int32_t>(word); break;
            case CallbackType::Lpnull: break;
            case CallbackType::Double: {
                const uint64_t bits = word | uint64_t{*words++} << 32;
                SetFloat(ctx, cell, std::bit_cast<double>(bits));
                break;
            }
            case CallbackType::Lpstr: {
                const auto* text = IntToPointer<const char*>(static_cast<int32_t>(word));
                if (!text) break;
                if (IsBadStringPtrA(text, UINT_MAX)) return ctx.Fail(Error::MemoryUnreadable);
                if (!SetText(ctx, cell, std::string_view(text))) return false;
                break;
            }
            case CallbackType::Lpwstr: {
                const auto* text = IntToPointer<const wchar_t*>(static_cast<int32_t>(word));
                if (!text) break;
                if (IsBadStringPtrW(text, UINT_MAX)) return ctx.Fail(Error::MemoryUnreadable);
                if (!SetText(ctx, cell, std::wstring_view(text))) return false;
                break;
            }
            default: return ctx.Fail(Error::Internal);
        }
    }
    return true;
}

bool ConvertResult(Context& ctx, CallbackType type, ValueCell& result, CallbackOutcome& outcome) {
    switch (type) {
        case CallbackType::Word:
            if (!ConvertToInt(ctx, result, true)) return ctx.FailUnlessFailed(Error::DllCallNotShort);
            outcome.eax = static_cast<uint16_t>(result.integer);
            return true;
        case CallbackType::Long:
            if (!ConvertToInt(ctx, result, true)) return ctx.FailUnlessFailed(Error::DllCallNotLong);
            outcome.eax = static_cast<uint32_t>(result.integer);
            return true;
        case CallbackType::Double:
            if (!ConvertToFloat(ctx, result)) return ctx.FailUnlessFailed(Error::DllCallNotDouble);
            outcome.real = result.real;
            return true;
        default: return true;
    }
}

// Runs the function of a callback on its own context and thread. The descriptor is a copy: the function may
// destroy its own callback.
void RunCallback(const CallbackDescriptor& descriptor, const uint32_t* words, CallbackOutcome& outcome) {
    Context& ctx = *descriptor.ctx;
    std::array<ValueCell, kMaxCallbackParameters> cells;
    for (ValueCell& cell : cells) InitValue(cell);
    const std::span<ValueCell> parameters(cells.data(), descriptor.parameterCount);
    const ScopeExit freeCells([&] {
        for (ValueCell& cell : parameters) FreeValue(ctx, cell);
    });
    if (!ConvertParameters(ctx, descriptor, words, parameters)) return;

    const size_t index = descriptor.functionCode - UDFSTART;
    if (descriptor.functionCode < UDFSTART || index >= ctx.functions.all.size()) return;
    const std::shared_ptr<UserFunction> function = ctx.functions.all[index];
    ScopedCell result(ctx);
    if (!CallUserFunction(ctx, *function, result, parameters, CallType::DllCallback)) return;
    ConvertResult(ctx, descriptor.returnType, result, outcome);
}

}  // namespace

extern "C" void TavDispatchCallback(HGLOBAL handle, const uint32_t* words, CallbackOutcome* outcome) {
    CallbackDescriptor descriptor;
    {
        const GlobalLocked<CallbackDescriptor> locked(handle);
        // A guarded DllCall turns this into its stack error.
        if (!locked) RaiseException(STATUS_INVALID_HANDLE, 0, 0, nullptr);
        descriptor = *locked.get();
    }
    *outcome = {.popBytes = descriptor.callerCleans ? 0u : static_cast<uint32_t>(descriptor.argumentBytes),
                .isDouble = descriptor.returnType == CallbackType::Double};
    if (GetCurrentThreadId() != descriptor.threadId) {
        descriptor.ctx->Fail(Error::CallbackFromOtherThread);
        return;
    }
    Guarded(0, [&] {
        RunCallback(descriptor, words, *outcome);
        return 0;
    });
}

namespace {

struct NewCallback : Pinned {
    HGLOBAL block = GlobalAlloc(GHND, sizeof(CallbackDescriptor));
    ~NewCallback() { Release(block); }
};

bool DllCallbackCreate(Call& call) {
    Context& ctx = call.ctx;
    NewCallback made;
    const GlobalLocked<CallbackDescriptor> locked(made.block);
    if (!locked) return call.Fail(Error::NoMemory);
    CallbackDescriptor& descriptor = *locked.get();

    const UserFunction* function = FindUserFunction(ctx, call.Str(1));
    if (!function) return call.Fail(Error::UserFunctionNotFound);
    descriptor.functionCode = UDFSTART + function->index;

    const auto returnType = LookUp(kReturnTypes, Trim(call.Str(2)));
    if (!returnType) return call.Fail(Error::CallbackBadReturnType);
    descriptor.returnType = *returnType;

    std::string_view list = Trim(call.Str(3));
    while (!list.empty() && descriptor.parameterCount < kMaxCallbackParameters) {
        const size_t end = std::min(list.find_first_of(" \t"), list.size());
        const auto type = LookUp(kParameterTypes, list.substr(0, end));
        if (!type) return call.Fail(Error::CallbackBadParameterType);
        descriptor.parameterTypes[descriptor.parameterCount++] = *type;
        descriptor.argumentBytes += *type == CallbackType::Double ? 8 : 4;
        list = TrimLeft(list.substr(end));
    }
    if (static_cast<size_t>(descriptor.parameterCount) != function->parameters.size()) {
        return call.Fail(Error::CallbackParameterCount);
    }

    descriptor.thunk = MakeThunk(made.block);
    if (!descriptor.thunk) return call.Fail(Error::NoMemory);
    descriptor.threadId = GetCurrentThreadId();
    descriptor.ctx = &ctx;

    DllCallState& state = *ctx.dllCalls;
    const auto free = std::ranges::find(state.callbacks, nullptr);
    if (free == state.callbacks.end()) return call.Fail(Error::TooManyCallbacks);
    const int slot = static_cast<int>(free - state.callbacks.begin());
    *free = std::exchange(made.block, nullptr);
    state.callbackSlotCount = std::max(state.callbackSlotCount, slot + 1);
    return call.Return(kCallbackHandleBase + slot);
}

bool DestroyCallback(Context& ctx, int32_t handle) {
    if (ctx.dllCalls->callbacksActive != 0) return ctx.Fail(Error::CallbacksRunning);
    const auto slot = SlotOf(handle);
    if (!slot) return ctx.Fail(Error::NotACallbackHandle);
    FreeDllCallback(ctx, *slot);
    return true;
}

bool DllCallbackDestroy(Call& call) { return DestroyCallback(call.ctx, call.Int(1)) && call.Return(1); }

}  // namespace

void DllCallState::FreeLoads() {
    for (HMODULE& module : loads) {
        if (module) FreeLibrary(std::exchange(module, nullptr));
    }
    loadCount = 0;
}

DllCallState::~DllCallState() {
    FreeLoads();
    for (HGLOBAL& descriptor : callbacks) Release(descriptor);
}

void FreeDllCallback(Context& ctx, int slot) { Release(ctx.dllCalls->callbacks[slot]); }

int32_t FreeAllDllCallbacks(Context& ctx) {
    DllCallState& state = *ctx.dllCalls;
    int32_t freed = 0;
    for (int slot = 0; slot < state.callbackSlotCount; ++slot) {
        if (state.callbacks[slot]) {
            Release(state.callbacks[slot]);
            ++freed;
        }
    }
    state.callbackSlotCount = 0;
    state.callbacksActive = 0;
    return freed;
}

int32_t ActiveDllCallbacks(Context& ctx) { return ctx.dllCalls->callbacksActive; }

void* BindCallbackArgument(Context& ctx, int32_t handle, bool callerCleans) {
    DllCallState& state = *ctx.dllCalls;
    const auto slot = SlotOf(handle);
    if (!slot || !state.callbacks[*slot]) {
        ctx.Fail(Error::NotACallbackHandle);
        return nullptr;
    }
    const GlobalLocked<CallbackDescriptor> locked(state.callbacks[*slot]);
    if (!locked) {
        ctx.Fail(Error::NoMemory);
        return nullptr;
    }
    locked.get()->callerCleans = callerCleans;
    ++state.callbacksActive;
    return locked.get()->thunk;
}

void OnUserFunctionDropped(Context& ctx, const UserFunction& function) {
    DllCallState* state = ctx.dllCalls.get();
    if (!state) return;
    const int32_t code = UDFSTART + function.index;
    const Error pending = std::exchange(ctx.error.number, Error::None);
    for (int slot = 0; slot < state->callbackSlotCount; ++slot) {
        bool bindsIt = false;
        if (const GlobalLocked<CallbackDescriptor> locked(state->callbacks[slot]); locked) {
            int32_t& bound = locked.get()->functionCode;
            bindsIt = bound == code;
            // While a DLL call runs, the thunk must stay; it then runs nothing.
            if (bindsIt) bound = 0;
            if (bound > code) --bound;
        }
        if (bindsIt) DestroyCallback(ctx, kCallbackHandleBase + slot);
    }
    ctx.error.number = pending;
}

extern const BuiltinTable kDllCallbackBuiltins = {
    {Keyword::DllCallbackCreate, DllCallbackCreate},
    {Keyword::DllCallbackDestroy, DllCallbackDestroy},
};

}  // namespace tav
