// Calls into any DLL: the modules that DllLoad keeps, and the callbacks through which foreign code calls back into
// the script's functions.
//
// What stays true: a load slot is free while it is null, and `loadCount` counts the others; a callback slot is free
// while it is null, and none at or beyond `callbackSlotCount` is used. `callbacksActive` counts the callback
// arguments of DLL calls that have not returned, and while it is not 0 no callback is destroyed by a script.
#pragma once

#include <array>

#include "engine/context.h"

namespace tav {

inline constexpr int kDllLoadSlots = 10;
inline constexpr int kCallbackSlots = 512;
inline constexpr int32_t kCallbackHandleBase = 29796;

// The codes of the parameter and return types of a callback.
enum class CallbackType : uint8_t { Word = 0, Long = 1, Lpstr = 2, Lpnull = 3, Double = 4, Lpwstr = 5, Void = 6 };

// Kept in a movable global block, whose handle the thunk hands to the dispatcher.
struct CallbackDescriptor {
    void* thunk;
    int32_t functionCode;  // UDFSTART + the function's index; 0 once the function is gone
    Context* ctx;
    int32_t parameterCount;
    CallbackType parameterTypes[16];
    CallbackType returnType;
    int32_t argumentBytes;
    int32_t callerCleans;
    DWORD threadId;
};

struct DllCallState : Pinned {
    std::array<HMODULE, kDllLoadSlots> loads{};
    int32_t loadCount = 0;
    std::array<HGLOBAL, kCallbackSlots> callbacks{};
    int32_t callbackSlotCount = 0;
    int32_t callbacksActive = 0;

    ~DllCallState();
    // Frees the modules that DllLoad keeps.
    void FreeLoads();
};

// Frees the thunk and descriptor of one slot; nothing for an empty one.
void FreeDllCallback(Context& ctx, int slot);
// Frees every callback and gives their number.
int32_t FreeAllDllCallbacks(Context& ctx);
// Callback arguments of DLL calls that are still running.
int32_t ActiveDllCallbacks(Context& ctx);

// For a DLL call that passes the callback: its thunk, with its return set to the call's convention. Null with an
// error for a handle that names none.
void* BindCallbackArgument(Context& ctx, int32_t handle, bool callerCleans);

}  // namespace tav
