// The heap of a context's strings, in an address range that belongs to the host. Values name a string by its offset
// from the base; 0 is no string. The base never moves, so a text stays where it is until its block is freed.
//
// Hosts can look into the heap, so its layout is fixed: a 40-byte header that heads a circular free list, then
// blocks with a tag at both ends, then an end tag. Allocation is next fit; freed blocks merge at once.
#pragma once

#include <array>

#include "engine/messages.h"
#include "tav/host_interface.h"

namespace tav {

class StringHeap {
public:
    enum class FreeResult { Freed, LeftTagDamaged, RightTagDamaged };

    // False, changing nothing, when the size leaves no room for a block. Without a record the heap cannot grow.
    bool VHeapInit(void* base, uint32_t size, HostHeapRecord* record);

    // 0 when the heap is full.
    uint32_t Allocate(uint32_t size);
    FreeResult Free(uint32_t offset);

    char* base() const { return base_; }
    uint32_t committed() const { return record_ ? record_->committed : initialSize_; }
    bool Contains(const void* address) const { return address >= base_ && address < base_ + end_; }

    template <class Char = char>
    Char* At(uint32_t offset) const {
        return reinterpret_cast<Char*>(base_ + offset);
    }

    struct Usage {
        uint32_t blocks = 0;
        uint32_t bytes = 0;  // with the blocks' tags
    };
    // The blocks in use, found by walking the heap.
    Usage InUse() const;

    // The bytes that the block's owner may use.
    uint32_t Capacity(uint32_t offset) const;

    // The lengths of the few texts last appended to, so that an append need not measure. 0 is unknown.
    uint32_t RememberedLength(uint32_t offset) const;
    void RememberLength(uint32_t offset, uint32_t length);

private:
    struct KnownLength {
        uint32_t offset;
        uint32_t length;
    };

    uint32_t& Word(uint32_t offset) const { return *At<uint32_t>(offset); }
    uint32_t Take(uint32_t block, uint32_t size);
    void MarkUsed(uint32_t block, uint32_t size);
    void MarkFree(uint32_t block, uint32_t size);
    void Unlink(uint32_t block);
    bool Grow(uint32_t size);

    char* base_ = nullptr;
    uint32_t end_ = 0;  // of the end tag
    uint32_t initialSize_ = 0;
    HostHeapRecord* record_ = nullptr;
    std::array<KnownLength, 4> lengths_{};
    uint32_t nextLength_ = 0;
};

// Leaves OutOfStringMemory and gives 0 when the heap is full.
uint32_t VMalloc(Context& ctx, uint64_t size);
// A block with damaged tags is reported in a box and left alone.
void VFree(Context& ctx, uint32_t offset);

}  // namespace tav
