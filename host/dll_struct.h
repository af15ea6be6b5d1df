// DLL structures: a layout of typed members described by a script, over the bytes of a binary buffer that the
// structure owns, so that their address can be handed to DLL functions.
//
// What stays true: a slot is free while it is null, and none at or beyond `slotCount` is used. A structure's buffer
// is freed only with the structure. A text block that Poke made for a member element is recorded for that element
// and freed when the element is poked again or the structure goes, whatever the DLL has since written there.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/context.h"

namespace tav {

inline constexpr int32_t kDllStructHandleBase = 987787;
inline constexpr int kDllStructSlots = 128;

enum class MemberKind : uint8_t {
    Byte = 0,
    Char = 1,
    WideChar = 2,
    Word = 3,
    Long = 4,
    Int64 = 5,
    Float = 6,
    Double = 7,
    Lpstr = 8,
    Lpwstr = 9,
    Pointer = 10,
    Handle = 11,
};

struct StructMember {
    MemberKind kind;
    bool isArray = false;
    int32_t offset = 0;
    int32_t elementSize = 0;
    int32_t count = 1;  // of elements
    std::wstring name;
    std::vector<HGLOBAL> ownedTexts;  // by element, for the text kinds

    int32_t Size() const { return elementSize * count; }
};

struct DllStructure {
    int32_t buffer = 0;  // the binary buffer's handle; 0 once it has been freed
    int32_t size = 0;
    std::vector<StructMember> members;
};

struct DllStructState : Pinned {
    explicit DllStructState(Context& ctx) : ctx(ctx) {}
    ~DllStructState();

    Context& ctx;
    std::array<std::unique_ptr<DllStructure>, kDllStructSlots> slots;
    int32_t slotCount = 0;
};

// The member layout of a descriptor text, or nothing with an error (1995, 1634).
std::optional<std::vector<StructMember>> ParseStructDescriptor(Context& ctx, std::wstring_view text, int32_t& size);

// Frees one structure with its texts and buffer.
void FreeDllStructSlot(Context& ctx, int slot);
// Frees every structure and gives their number.
int32_t FreeAllDllStructs(Context& ctx);
// The total size, or 0 with 3998 for a handle that names no structure.
int32_t DllStructSize(Context& ctx, int32_t handle);
// The address of its bytes; 0 when the buffer is gone, and 0 with 3998 for a bad handle.
int32_t DllStructAddress(Context& ctx, int32_t handle);

}  // namespace tav
