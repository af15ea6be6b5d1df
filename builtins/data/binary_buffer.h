// Binary buffers: the 128 slots of a context, the handles that scripts hold for them, and the operations that DLL
// structures, the COM layer and the services reach them by.
//
// What stays true: a slot is free while its block is null; 0 <= endOfData <= size; the data stay locked for the
// whole life of the buffer, so their address never moves. Offsets and counts from scripts are checked in 64 bits
// before any byte is touched, and a failing operation leaves data and end of data as they were.
#pragma once

#include <array>
#include <span>

#include "engine/context.h"

namespace tav {

inline constexpr int32_t kBinaryHandleBase = 987659;
inline constexpr int kBinarySlots = 128;

struct BinarySlot {
    HGLOBAL block = nullptr;  // movable and zero-filled; null while the slot is free
    uint8_t* data = nullptr;
    BSTR linkedText = nullptr;         // attached and freed by the COM layer
    SAFEARRAY* linkedArray = nullptr;  // likewise
    int32_t size = 0;
    int32_t endOfData = 0;
    int32_t oleType = 0;       // 0 none, else 1 to 11
    int32_t oleDirection = 0;  // 1, 2 or 3

    bool InUse() const { return block != nullptr; }
    std::span<uint8_t> Bytes() const { return {data, static_cast<size_t>(size)}; }
    std::span<uint8_t> Data() const { return {data, static_cast<size_t>(endOfData)}; }
    // The end of data rises to cover [0, end); the caller has checked that end <= size.
    void Cover(int64_t end) {
        if (end > endOfData) endOfData = static_cast<int32_t>(end);
    }
};

struct BinaryState : Pinned {
    std::array<BinarySlot, kBinarySlots> slots{};

    ~BinaryState();
};

// The handle that a script holds for a slot.
constexpr int32_t BinaryHandle(int slot) { return kBinaryHandleBase + slot; }

// A value that BinaryAlloc returned (or a copy of one): an integer with the buffer mark.
inline bool IsBinaryHandleValue(const Value& value) {
    return (value.flags & (VF_INT | VF_BINARY_HANDLE)) == (VF_INT | VF_BINARY_HANDLE);
}

// The slot index, or -1 with error 3023 when the handle names no buffer in use.
int BinaryHandleToSlot(Context& ctx, int32_t handle);
// The same as a slot; null with 3023.
BinarySlot* FindBuffer(Context& ctx, int32_t handle);

// The new handle, or 0 with an error (3024, 1126).
int32_t BinaryAlloc(Context& ctx, int32_t size);
// A buffer that a DLL structure holds is left alone, without an error.
bool BinaryFree(Context& ctx, int32_t handle);

// Width 1, 2 or 4. The value read (peek), the one replaced (poke) or the incremented one; 0 with an error.
int32_t BinaryPeekPokeIncr(Context& ctx, int32_t handle, bool poke, int32_t offset, int32_t value, bool increment,
                           int width);
// With `result`, the 8 bytes there before as decimal text; with `value`, that value stored.
bool BinaryPeekPoke8(Context& ctx, Value* result, int32_t handle, int32_t offset, const Value* value);
bool BinaryPeekPokeFlt(Context& ctx, int32_t handle, bool poke, int32_t offset, double value, bool increment,
                       Value& result);
// With `setEnd`, the end of data is first set to offset + maxSize.
bool BinaryPeekStr(Context& ctx, Value& result, int32_t handle, int32_t offset, int32_t maxSize, bool setEnd);
bool BinaryPeekStrW(Context& ctx, Value& result, int32_t handle, int32_t offset, int32_t maxSize, bool bigEndian,
                    bool setEnd);

inline void CopyBytes(void* target, const void* source, size_t n) { memcpy(target, source, n); }
inline void ZeroBytes(void* target, size_t n) { memset(target, 0, n); }

// A scratch block for a whole-buffer operation; empty when memory is short. Never zero-sized, so it is always a
// real block when allocation works.
struct WorkBlock {
    explicit WorkBlock(int64_t size)
        : bytes(size >= 0 && static_cast<uint64_t>(size) < SIZE_MAX ? new (std::nothrow) uint8_t[size ? size : 1]()
                                                                    : nullptr) {}
    explicit operator bool() const { return bytes != nullptr; }
    uint8_t* get() const { return bytes.get(); }

    std::unique_ptr<uint8_t[]> bytes;
};

}  // namespace tav
