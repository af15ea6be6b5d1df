// The storage of arrays and maps. A block keeps its address for life, so every holder sees a resize; its cells may
// move, so a pointer to one is good only until the array changes or script code runs.
#pragma once

#include <array>
#include <span>

#include "engine/value.h"

namespace tav {

class CHashMap;

inline constexpr int kMaxDimensions = 5;
using Dimensions = std::array<int32_t, kMaxDimensions>;  // sizes, or one subscript for each

struct ArrayBlock {
    enum Flags : uint8_t { kGrowable = 1, kMap = 2 };

    // Extenders can see these 48 bytes.
    Dimensions dims;
    uint8_t dimensionCount;  // 0 for an empty array, 1 for a map
    uint8_t flags;
    uint16_t reserved;
    union {
        Value* cells;  // in row-major order
        CHashMap* map;
    };
    uint32_t cellCount;  // of a map: its entries
    uint32_t cellBytes;
    uint32_t capacity;
    uint64_t creationStamp;

    uint32_t references;
    Context* owner;

    bool IsMap() const { return flags & kMap; }
    std::span<Value> Cells() const { return IsMap() ? std::span<Value>() : std::span(cells, cellCount); }
};
static_assert(offsetof(ArrayBlock, references) == 48);

// Drops one reference; the last one frees the block and all it holds.
void ReleaseMyArray(ArrayBlock* block);

// One counted reference.
class ArrayRef {
public:
    ArrayRef() = default;
    explicit ArrayRef(ArrayBlock* block) : block_(block) {
        if (block_) ++block_->references;
    }
    ArrayRef(const ArrayRef& other) : ArrayRef(other.block_) {}
    ArrayRef(ArrayRef&& other) noexcept : block_(other.release()) {}
    ArrayRef& operator=(ArrayRef other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~ArrayRef() {
        if (block_) ReleaseMyArray(block_);
    }

    explicit operator bool() const { return block_ != nullptr; }
    ArrayBlock* operator->() const { return block_; }
    ArrayBlock& operator*() const { return *block_; }
    ArrayBlock* get() const { return block_; }
    ArrayBlock* release() { return std::exchange(block_, nullptr); }

private:
    ArrayBlock* block_ = nullptr;
};

// The sizes end at the first 0; when that is the first of all, the array is empty. The cells have no value.
// Null with an error on failure, as for a map.
ArrayRef CreateMyArray(Context& ctx, const Dimensions& sizes, bool growable = false);
ArrayRef CreateMyMap(Context& ctx, int32_t bucketCount);

// Every cell whose subscripts are within both shapes keeps its value. Growing at the end costs constant time on
// average. A failure leaves the array as it was.
bool ResizeArray(Context& ctx, ArrayBlock& array, const Dimensions& sizes);

// The array takes over the replacement's cells and shape, and the replacement the array's, so that releasing it
// frees the cells that were not moved over. The array keeps its address, its stamp and its holders.
void ExchangeCells(ArrayBlock& array, ArrayBlock& replacement);

void SetArray(Context& ctx, Value& value, ArrayRef array);

// The cell with the subscripts' row-major number. Only that number is checked, not each subscript; null when it is
// out of range or the block is a map.
Value* ArrayCell(const ArrayBlock& array, const Dimensions& subscripts);

// The element named by a text such as "1, 2", or by a map's key; null when there is none.
Value* LookupArrayElement(const ArrayBlock& block, std::string_view subscripts);

}  // namespace tav
