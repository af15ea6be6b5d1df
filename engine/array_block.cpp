#include "engine/array_block.h"

#include "base/number_text.h"
#include "engine/context.h"
#include "engine/hash_map.h"

namespace tav {
namespace {

constexpr uint32_t kMaxCells = 90'909'089;  // with the header, just under 4,000,000,000 bytes
constexpr int32_t kDefaultBucketCount = 33;
constexpr size_t kLongestSubscript = 20;

struct Shape {
    uint8_t dimensionCount = 0;
    uint32_t cellCount = 0;
};

bool MeasureShape(Context& ctx, const Dimensions& sizes, Shape& shape) {
    if (std::ranges::min(sizes) < 0) return ctx.Fail(Error::ArrayBadDimension);
    if (sizes[0] == 0) return true;
    const auto end = std::ranges::find(sizes, 0);
    if (std::any_of(end, sizes.end(), std::identity())) return ctx.Fail(Error::ArrayZeroDimension);
    uint64_t cells = 1;
    for (const int32_t size : std::span(sizes.begin(), end)) {
        if ((cells *= size) > kMaxCells) return ctx.Fail(Error::ArrayTooLarge);
    }
    shape = {static_cast<uint8_t>(end - sizes.begin()), static_cast<uint32_t>(cells)};
    return true;
}

ArrayRef NewBlock(Context& ctx, uint8_t flags) {
    static uint64_t lastStamp = 0;  // the counter is too coarse to tell two blocks made in a row apart
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    lastStamp = std::max<uint64_t>(now.QuadPart, lastStamp + 1);
    return ArrayRef(new ArrayBlock{.flags = flags, .creationStamp = lastStamp, .owner = &ctx});
}

// Cells beyond the count are always zero.
bool Reserve(ArrayBlock& array, uint32_t capacity) {
    if (capacity <= array.capacity) return true;
    const size_t bytes = capacity * sizeof(Value);
    auto* cells = static_cast<Value*>(array.cells ? realloc(array.cells, bytes) : calloc(bytes, 1));
    if (!cells) return false;
    if (array.cells) memset(cells + array.capacity, 0, bytes - array.cellBytes);
    array.cells = cells;
    array.capacity = capacity;
    array.cellBytes = bytes;
    return true;
}

void SetShape(ArrayBlock& array, const Dimensions& sizes, Shape shape) {
    array.dims = sizes;
    array.dimensionCount = shape.dimensionCount;
    array.cellCount = shape.cellCount;
}

// When only the first size changes, the cells that stay keep their numbers.
bool ResizeAtEnd(Context& ctx, ArrayBlock& array, const Dimensions& sizes, Shape shape) {
    if (shape.cellCount > array.capacity) {
        const uint32_t roomy = std::min(array.capacity + array.capacity / 2, kMaxCells);
        if (!Reserve(array, std::max(roomy, shape.cellCount)) && !Reserve(array, shape.cellCount)) {
            return ctx.Fail(Error::ArrayNoMemory);
        }
    }
    for (uint32_t i = shape.cellCount; i < array.cellCount; ++i) ClearValue(ctx, array.cells[i]);
    SetShape(array, sizes, shape);
    return true;
}

// The place in `target` of the source's cell `index`; null when the target is too small for it.
Value* SamePlace(const ArrayBlock& source, uint32_t index, const ArrayBlock& target) {
    Dimensions subscripts{};
    for (int d = source.dimensionCount - 1; d >= 0; --d) {
        subscripts[d] = index % source.dims[d];
        index /= source.dims[d];
        if (subscripts[d] >= std::max(target.dims[d], 1)) return nullptr;
    }
    return ArrayCell(target, subscripts);
}

}  // namespace

void ReleaseMyArray(ArrayBlock* block) {
    if (!block || --block->references > 0) return;
    if (block->IsMap()) {
        delete block->map;
    } else {
        for (Value& cell : block->Cells()) FreeValue(*block->owner, cell);
        free(block->cells);
    }
    delete block;
}

ArrayRef CreateMyArray(Context& ctx, const Dimensions& sizes, bool growable) {
    Shape shape;
    if (!MeasureShape(ctx, sizes, shape)) return {};
    ArrayRef array = NewBlock(ctx, growable ? ArrayBlock::kGrowable : 0);
    if (!Reserve(*array, std::max(shape.cellCount, 1u))) {
        ctx.Fail(Error::ArrayNoMemory);
        return {};
    }
    SetShape(*array, sizes, shape);
    return array;
}

ArrayRef CreateMyMap(Context& ctx, int32_t bucketCount) try {
    ArrayRef block = NewBlock(ctx, ArrayBlock::kMap);
    block->dimensionCount = 1;
    block->map = new CHashMap(*block, bucketCount > 0 ? bucketCount : kDefaultBucketCount);
    return block;
} catch (const std::exception& failure) {
    FailFromException(ctx, failure, Error::ArrayNoMemory);
    return {};
}

bool ResizeArray(Context& ctx, ArrayBlock& array, const Dimensions& sizes) {
    if (array.IsMap()) return ctx.Fail(Error::ArrayAccess);
    Shape shape;
    if (!MeasureShape(ctx, sizes, shape)) return false;
    if (std::equal(sizes.begin() + 1, sizes.end(), array.dims.begin() + 1))
        return ResizeAtEnd(ctx, array, sizes, shape);

    const ArrayRef other = CreateMyArray(ctx, sizes);
    if (!other) return false;
    for (uint32_t i = 0; i < array.cellCount; ++i) {
        if (Value* place = SamePlace(array, i, *other)) std::swap(*place, array.cells[i]);
    }
    // The other block leaves with the old cells, and frees those that were not carried over.
    ExchangeCells(array, *other);
    return true;
}

void ExchangeCells(ArrayBlock& array, ArrayBlock& replacement) {
    std::swap(array.cells, replacement.cells);
    std::swap(array.cellBytes, replacement.cellBytes);
    std::swap(array.capacity, replacement.capacity);
    std::swap(array.dims, replacement.dims);
    std::swap(array.dimensionCount, replacement.dimensionCount);
    std::swap(array.cellCount, replacement.cellCount);
}

void SetArray(Context& ctx, Value& value, ArrayRef array) {
    SetInt(ctx, value, 0);
    value.block = array.release();
    value.flags = VF_ARRAY;
}

Value* ArrayCell(const ArrayBlock& array, const Dimensions& subscripts) {
    // The cell count bounds the product of the sizes, so 64 bits hold any such sum.
    int64_t index = 0;
    for (int d = 0; d < array.dimensionCount; ++d) index = index * array.dims[d] + subscripts[d];
    return !array.IsMap() && index >= 0 && index < array.cellCount ? &array.cells[index] : nullptr;
}

Value* LookupArrayElement(const ArrayBlock& block, std::string_view subscripts) {
    if (block.IsMap()) return block.map->Find(std::string(subscripts));
    if (std::ranges::count(subscripts, ',') + 1 != block.dimensionCount) return nullptr;
    Dimensions numbers{};
    for (int d = 0; d < block.dimensionCount; ++d) {
        const std::string_view item = Trim(ExtractItem(subscripts, ',', d + 1));
        if (item.empty() || item.size() > kLongestSubscript || !IsIntString(item)) return nullptr;
        numbers[d] = StringToLong(item);
        if (numbers[d] < 0 || numbers[d] >= block.dims[d]) return nullptr;
    }
    return ArrayCell(block, numbers);
}

}  // namespace tav
