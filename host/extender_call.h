// What the loader and the call path share: the loaded extenders of a context, the service block of one call, and the
// result callbacks of the older levels. The rows of a context's extender functions are `ctx.extenderFunctions`;
// row r has the token code ADDONSTART + r and, as its own code, (slot + 1) * 10000 + the extender's number.
#pragma once

#include "engine/upcalls.h"

namespace tav {

inline constexpr int kMaxExtenders = 32;
inline constexpr size_t kMaxExtenderFunctions = 751;
inline constexpr int32_t kSlotCodeStep = 10000;

struct ExtenderSlot {
    HMODULE module = nullptr;  // null: free
    uint32_t word = 0;         // the extender's own; only its address is passed
    int32_t level = 0;
    int32_t activeCalls = 0;  // a slot whose function is running is not unloaded
};

// Each extender gets the unload call and is freed when the context ends.
struct ExtenderState : Pinned {
    explicit ExtenderState(Context& ctx) : ctx(ctx) {}
    ~ExtenderState();
    // The first step of the end of a context: every extender gets its unload call while the script's variables,
    // buffers and callbacks are still there. The second, freeing them, is the destructor.
    void SendUnloads();

    Context& ctx;
    std::array<ExtenderSlot, kMaxExtenders> slots;
    int32_t count = 0;
    bool unloadsSent = false;
};

// The block of one call, and the error text that the result callback leaves for the caller.
struct ServiceBlock : ExtenderServices {
    ServiceBlock(Context& ctx, ValueCell* result);

    std::string errorText;
    // Levels 2 and 3: the records that went out, whose array texts still belong to the script.
    std::span<const CompatValue> sentRecords;
};

int32_t __stdcall VudazAnswerCompat(int32_t code, uint32_t reserved, ExtenderServices* services,
                                    const CompatValue* value);
int32_t __stdcall VudazAnswerLevel1(int32_t code, uint32_t reserved, ExtenderServices* services, int32_t type,
                                    int32_t number, const char* text);

// The name of the entry that an extender of the level exports; null for a level that is not offered.
const char* EntryName(int32_t level);

// The slot's unload call. False, after a box, when its entry has gone.
bool SendUnload(Context& ctx, ExtenderSlot& slot);

// IntControl 99: unloads the extender with that file name. False when none is loaded or it is running.
bool UnloadExtender(Context& ctx, CStr file);

// The conversions of the arguments and results at levels 2 and 3.
using CompatRecords = std::array<CompatValue, kMaxArguments>;
bool ArgsToCompatRecords(Context& ctx, std::span<ValueCell> arguments, CompatRecords& records);
void CopyBackCompatArrays(Context& ctx, std::span<ValueCell> arguments, const CompatRecords& records);
void FreeCompatArgArrays(CompatRecords& records);
// A text of an element that went out in `sent` is copied; any other text passes to the new array.
bool CompatResultToArray(Context& ctx, const CompatValue& record, ValueCell& result, std::span<const CompatValue> sent);

}  // namespace tav
