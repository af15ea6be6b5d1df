// The string heap's layout is shared with hosts, so these cases look at the words themselves.
#include "engine/string_heap.h"

#include <doctest/doctest.h>

#include "base/win32.h"

namespace tav {
namespace {

constexpr uint32_t kUsed = 0x38373635;  // "5678"
constexpr uint32_t kFree = 0x54535251;  // "QRST"

// A heap in an address range of its own: `committed` bytes usable at the start, `reserved` in all.
class Range {
public:
    Range(uint32_t committed, uint32_t reserved, bool growable = true) {
        base_ = static_cast<char*>(VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_NOACCESS));
        REQUIRE(base_);
        REQUIRE(VirtualAlloc(base_, committed, MEM_COMMIT, PAGE_READWRITE));
        record_.present = 1;
        record_.base = base_;
        record_.committed = committed;
        REQUIRE(heap.VHeapInit(base_, committed, growable ? &record_ : nullptr));
    }
    ~Range() { VirtualFree(base_, 0, MEM_RELEASE); }

    uint32_t& Word(uint32_t offset) { return *reinterpret_cast<uint32_t*>(base_ + offset); }
    uint32_t BlockSize(uint32_t offset) { return Word(offset - 4); }

    // Both tags of the block that holds the offset, and the size word at its end when it is free.
    bool IsUsed(uint32_t offset) {
        const uint32_t block = offset - 8;
        return Word(block) == kUsed && Word(block + Word(block + 4) - 4) == kUsed;
    }
    bool IsFreeBlock(uint32_t block, uint32_t size) {
        return Word(block) == kFree && Word(block + 4) == size && Word(block + size - 8) == size &&
               Word(block + size - 4) == kFree;
    }

    StringHeap heap;
    HostHeapRecord record_{};

private:
    char* base_ = nullptr;
};

TEST_CASE("a new heap is a header, one free block and an end tag") {
    Range range(0x10000, 0x10000);
    const uint32_t header[] = {kUsed, 0, 40, 40, kUsed, kUsed, 0, 0};
    for (uint32_t i = 0; i < std::size(header); ++i) CHECK(range.Word(4 * i) == header[i]);
    CHECK(range.Word(36) == kUsed);
    CHECK(range.IsFreeBlock(40, 0x10000 - 56));
    CHECK(range.Word(40 + 8) == 0);
    CHECK(range.Word(40 + 12) == 0);
    CHECK(range.Word(0x10000 - 16) == kUsed);
}

TEST_CASE("requests are rounded to blocks of at least 28 bytes, carved from the free block's end") {
    Range range(0x10000, 0x10000);
    const uint32_t end = 0x10000 - 16;
    uint32_t top = end;
    for (const auto& [request, size] : {std::pair{0u, 28u}, {1, 28}, {13, 28}, {16, 28}, {17, 32}, {100, 112}}) {
        CAPTURE(request);
        const uint32_t offset = range.heap.Allocate(request);
        CHECK(range.BlockSize(offset) == size);
        CHECK(offset == top - size + 8);
        CHECK(range.IsUsed(offset));
        top -= size;
    }
    CHECK(range.IsFreeBlock(40, top - 40));
}

TEST_CASE("a free block is split only when 28 bytes or more would be left") {
    Range range(0x10000, 0x10000);
    // A hole of the given size between blocks in use, first in the free list.
    const auto hole = [&](uint32_t request) {
        range.heap.Allocate(20);
        const uint32_t offset = range.heap.Allocate(request);
        range.heap.Allocate(20);
        REQUIRE(range.heap.Free(offset) == StringHeap::FreeResult::Freed);
        return offset - 8;
    };

    const uint32_t whole = hole(41);  // a block of 56 bytes
    REQUIRE(range.IsFreeBlock(whole, 56));
    const uint32_t taken = range.heap.Allocate(17);  // 32 bytes, 24 left over
    CHECK(taken == whole + 8);
    CHECK(range.BlockSize(taken) == 56);
    CHECK(range.IsUsed(taken));

    const uint32_t split = hole(45);  // a block of 60 bytes
    const uint32_t tail = range.heap.Allocate(17);
    CHECK(tail == split + 28 + 8);
    CHECK(range.BlockSize(tail) == 32);
    CHECK(range.IsFreeBlock(split, 28));
}

TEST_CASE("neighbours merge when freed, in either order") {
    for (const bool lowerFirst : {true, false}) {
        CAPTURE(lowerFirst);
        Range range(0x10000, 0x10000);
        range.heap.Allocate(20);
        const uint32_t upper = range.heap.Allocate(30);  // 44 bytes
        const uint32_t lower = range.heap.Allocate(50);  // 64 bytes
        range.heap.Allocate(20);
        REQUIRE(lower + 64 == upper);
        CHECK(range.heap.Free(lowerFirst ? lower : upper) == StringHeap::FreeResult::Freed);
        CHECK(range.heap.Free(lowerFirst ? upper : lower) == StringHeap::FreeResult::Freed);
        CHECK(range.IsFreeBlock(lower - 8, 108));
        CHECK(range.Word(0 + 8) == lower - 8);  // first in the free list
    }
}

TEST_CASE("damaged or foreign blocks are not freed") {
    Range range(0x10000, 0x10000);
    const uint32_t upper = range.heap.Allocate(20);
    const uint32_t lower = range.heap.Allocate(20);
    const uint32_t below = range.heap.Allocate(20);

    uint32_t& leftTag = range.Word(below - 8 + range.BlockSize(below) - 4);  // of the left neighbour of `lower`
    leftTag = 0;
    CHECK(range.heap.Free(lower) == StringHeap::FreeResult::LeftTagDamaged);
    CHECK(range.IsUsed(lower));
    leftTag = kUsed;

    range.Word(upper - 8) = 0x41414141;  // the leading tag of its right neighbour
    CHECK(range.heap.Free(lower) == StringHeap::FreeResult::RightTagDamaged);
    CHECK(range.IsUsed(lower));
    range.Word(upper - 8) = kUsed;

    CHECK(range.heap.Free(lower) == StringHeap::FreeResult::Freed);
    CHECK(range.heap.Free(lower) != StringHeap::FreeResult::Freed);  // a second time
    CHECK(range.heap.Free(0) != StringHeap::FreeResult::Freed);
    CHECK(range.heap.Free(0x20000) != StringHeap::FreeResult::Freed);
    CHECK(range.heap.Allocate(0xFFFFFFF5) == 0);  // n + 15 would wrap
}

TEST_CASE("a full heap grows by the request and 32 KB, in whole pages, through the host's record") {
    Range range(0x10000, 0x100000);
    const uint32_t offset = range.heap.Allocate(0x10000);
    REQUIRE(offset != 0);
    const uint32_t size = 0x10000 + 12;
    CHECK(range.record_.committed == (0x10000 + size + 32768 + 4095) / 4096 * 4096);
    CHECK(range.BlockSize(offset) == size);
    CHECK(range.IsUsed(offset));
    // The new block began at the old end tag and merged with the free block before it.
    const uint32_t newEnd = 0x10000 - 16 + size + 32756;
    CHECK(range.Word(newEnd) == kUsed);
    CHECK(offset - 8 + size == newEnd);
    CHECK(range.IsFreeBlock(40, newEnd - size - 40));
}

TEST_CASE("a heap that cannot grow answers 0 and stays as it was") {
    SUBCASE("the reservation is used up") {
        Range range(0x10000, 0x18000);
        CHECK(range.heap.Allocate(0x10000) == 0);
        CHECK(range.record_.committed == 0x10000);
        CHECK(range.IsFreeBlock(40, 0x10000 - 56));
        CHECK(range.heap.Allocate(100) != 0);
    }
    SUBCASE("without a host record") {
        Range range(0x10000, 0x100000, false);
        CHECK(range.heap.Allocate(0x10000) == 0);
        CHECK(range.IsFreeBlock(40, 0x10000 - 56));
    }
}

TEST_CASE("a range too small for a heap is refused, and the heap bound before stays") {
    Range range(0x10000, 0x10000);
    const uint32_t text = range.heap.Allocate(100);
    REQUIRE(text != 0);
    char small[40 + 28 + 16 - 4];
    CHECK_FALSE(range.heap.VHeapInit(small, sizeof small, nullptr));
    CHECK_FALSE(range.heap.VHeapInit(nullptr, 0x10000, nullptr));
    CHECK(range.heap.base() != nullptr);
    CHECK(range.IsUsed(text));
    CHECK(range.heap.Free(text) == StringHeap::FreeResult::Freed);
    CHECK(range.heap.Allocate(100) != 0);
}

}  // namespace
}  // namespace tav
