#include "engine/string_heap.h"

#include "base/number_text.h"
#include "engine/context.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr uint32_t kUsedTag = 0x38373635;  // "5678"
constexpr uint32_t kFreeTag = 0x54535251;  // "QRST"

// Offsets within a block. The header is laid out as a block of size 0, and also holds the rover.
constexpr uint32_t kSize = 4;
constexpr uint32_t kData = 8;
constexpr uint32_t kNext = 8;
constexpr uint32_t kPrevious = 12;
constexpr uint32_t kRover = 28;

constexpr uint32_t kHeaderSize = 40;
constexpr uint32_t kOverhead = 12;
constexpr uint32_t kSmallestBlock = 28;
constexpr uint32_t kEndReserve = 16;
constexpr uint32_t kGrowthStep = 32768;
constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kLargestRequest = 0x7FFF0000;

bool IsTag(uint32_t word) { return word == kUsedTag || word == kFreeTag; }

}  // namespace

bool StringHeap::VHeapInit(void* base, uint32_t size, HostHeapRecord* record) {
    // A refused range leaves the heap as it was: variables may still hold texts in it.
    if (!base || size < kHeaderSize + kSmallestBlock + kEndReserve) return false;
    *this = {};
    base_ = static_cast<char*>(base);
    initialSize_ = size;
    record_ = record;
    end_ = (size & ~3u) - kEndReserve;

    const uint32_t header[] = {kUsedTag, 0, kHeaderSize, kHeaderSize, kUsedTag, kUsedTag, 0, 0, 0, kUsedTag};
    memcpy(base_, header, sizeof header);
    MarkFree(kHeaderSize, end_ - kHeaderSize);
    Word(kHeaderSize + kNext) = Word(kHeaderSize + kPrevious) = 0;
    Word(end_) = kUsedTag;
    return true;
}

uint32_t StringHeap::Allocate(uint32_t size) {
    if (!base_ || size > kLargestRequest) return 0;
    size = std::max((size + kOverhead + 3) & ~3u, kSmallestBlock);
    for (int headerVisits = 0;;) {
        const uint32_t block = Word(Word(kRover) + kNext);
        if (Word(block + kSize) >= size) return Take(block, size) + kData;
        Word(kRover) = block;
        if (block == 0 && ++headerVisits == 2) {
            if (!Grow(size)) return 0;
            headerVisits = 0;
        }
    }
}

// Carves from the free block's end, so that the block keeps its place in the list.
uint32_t StringHeap::Take(uint32_t block, uint32_t size) {
    const uint32_t rest = Word(block + kSize) - size;
    if (rest < kSmallestBlock) {
        Unlink(block);
        MarkUsed(block, size + rest);
        return block;
    }
    MarkFree(block, rest);
    MarkUsed(block + rest, size);
    return block + rest;
}

StringHeap::FreeResult StringHeap::Free(uint32_t offset) {
    if (offset < kHeaderSize + kData || offset >= end_) return FreeResult::LeftTagDamaged;
    uint32_t block = offset - kData;
    uint32_t size = Word(block + kSize);
    if (Word(block) != kUsedTag || !IsTag(Word(block - 4))) return FreeResult::LeftTagDamaged;
    if (size < kSmallestBlock || size > end_ - block || !IsTag(Word(block + size))) return FreeResult::RightTagDamaged;

    for (KnownLength& known : lengths_) {
        if (known.offset == offset) known = {};
    }
    if (const uint32_t right = block + size; Word(right) == kFreeTag) {
        Unlink(right);
        size += Word(right + kSize);
    }
    if (Word(block - 4) == kFreeTag) {
        const uint32_t leftSize = Word(block - 8);
        Word(block) = kFreeTag;  // so that freeing it a second time is noticed
        block -= leftSize;
        size += leftSize;
        Unlink(block);
    }
    MarkFree(block, size);
    const uint32_t first = Word(kNext);
    Word(block + kNext) = first;
    Word(block + kPrevious) = 0;
    Word(first + kPrevious) = Word(kNext) = block;
    return FreeResult::Freed;
}

void StringHeap::MarkUsed(uint32_t block, uint32_t size) {
    Word(block) = Word(block + size - 4) = kUsedTag;
    Word(block + kSize) = size;
}

void StringHeap::MarkFree(uint32_t block, uint32_t size) {
    Word(block) = Word(block + size - 4) = kFreeTag;
    Word(block + kSize) = Word(block + size - 8) = size;
}

void StringHeap::Unlink(uint32_t block) {
    const uint32_t next = Word(block + kNext);
    const uint32_t previous = Word(block + kPrevious);
    Word(previous + kNext) = next;
    Word(next + kPrevious) = previous;
    if (Word(kRover) == block) Word(kRover) = 0;
}

bool StringHeap::Grow(uint32_t size) {
    if (!record_) return false;
    const uint64_t committed =
        (uint64_t{record_->committed} + size + kGrowthStep + kPageSize - 1) / kPageSize * kPageSize;
    const uint32_t added = size + kGrowthStep - kOverhead;
    if (committed > kLargestRequest || uint64_t{end_} + added + 4 > committed) return false;
    // Only the pages beyond the end tag are new; committing the whole range again would cost by its size.
    if (!VirtualAlloc(base_ + end_, committed - end_, MEM_COMMIT, PAGE_READWRITE)) {
        const DWORD error = GetLastError();
        if (error != ERROR_NOT_ENOUGH_MEMORY && error != ERROR_INVALID_ADDRESS) {
            MessageBoxA(GetFocus(), LongToString(error).c_str(), "VMalloc error - VirtualAlloc failed",
                        MB_SETFOREGROUND);
        }
        return false;
    }
    record_->committed = committed;
    record_->base = base_;

    const uint32_t block = end_;
    MarkUsed(block, added);
    end_ += added;
    Word(end_) = kUsedTag;
    return Free(block + kData) == FreeResult::Freed;
}

StringHeap::Usage StringHeap::InUse() const {
    Usage usage;
    for (uint32_t block = kHeaderSize; base_ && block < end_; block += Word(block + kSize)) {
        if (Word(block + kSize) < kSmallestBlock) break;  // a damaged block would never end the walk
        if (Word(block) != kUsedTag) continue;
        ++usage.blocks;
        usage.bytes += Word(block + kSize);
    }
    return usage;
}

uint32_t StringHeap::Capacity(uint32_t offset) const { return Word(offset - kData + kSize) - kOverhead; }

uint32_t StringHeap::RememberedLength(uint32_t offset) const {
    const auto known = std::ranges::find(lengths_, offset, &KnownLength::offset);
    return known == lengths_.end() ? 0 : known->length;
}

void StringHeap::RememberLength(uint32_t offset, uint32_t length) {
    const auto known = std::ranges::find(lengths_, offset, &KnownLength::offset);
    (known != lengths_.end() ? *known : lengths_[nextLength_++ % lengths_.size()]) = {offset, length};
}

uint32_t VMalloc(Context& ctx, uint64_t size) {
    const uint32_t offset = size > kLargestRequest ? 0 : ctx.heap.Allocate(size);
    if (!offset) ctx.Fail(Error::OutOfStringMemory);
    return offset;
}

void VFree(Context& ctx, uint32_t offset) {
    if (offset == 0) return;
    const auto result = ctx.heap.Free(offset);
    if (result == StringHeap::FreeResult::Freed) return;
    const Msg text =
        result == StringHeap::FreeResult::LeftTagDamaged ? Msg::HeapLeftTagDamaged : Msg::HeapRightTagDamaged;
    MessageBoxOrLog(ctx, GetFocus(), LoadMyString(text), LoadMyString(Msg::HeapError), MB_SETFOREGROUND);
}

}  // namespace tav
