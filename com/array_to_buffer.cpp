// BinaryAllocArray: a binary buffer that holds the elements of a one-dimension SAFEARRAY, or of a script array of
// integers, floats or VARIANTs of one numeric type, byte for byte.
#include "builtins/data/binary_buffer.h"
#include "com/safearray.h"
#include "com/type_lookup.h"
#include "engine/builtin.h"

namespace tav {
namespace {

// Bytes of an element of the type; 0 for a type that a buffer cannot hold.
uint32_t BufferElementSize(VARTYPE type) {
    return IsNumericVarType(type) && !(type & VT_ARRAY) ? VarTypeElementSize(type) : 0;
}

// A new buffer of `bytes` filled by `fill`; its handle, or 0 with an error.
template <class Fill>
int32_t NewBuffer(Context& ctx, uint64_t bytes, Fill fill) {
    if (bytes > INT32_MAX) return ctx.Fail(Error::BinaryAllocFailed);
    const int32_t handle = BinaryAlloc(ctx, static_cast<int32_t>(bytes));
    if (!handle) return 0;
    BinarySlot& slot = *FindBuffer(ctx, handle);
    if (!fill(slot.data)) {
        BinaryFree(ctx, handle);
        return 0;
    }
    slot.endOfData = slot.size;
    slot.oleType = 0;
    return handle;
}

int32_t FromSafeArray(Context& ctx, const VARIANT& variant) {
    const uint32_t size = (variant.vt & VT_BYREF) ? 0 : BufferElementSize(ElementTypeOf(variant));
    if (size == 0) return ctx.Fail(Error::AllocArrayBadType);
    SAFEARRAY* array = SafeArrayOf(variant);
    // A server may describe its array as another type than the one it was made of.
    if (!ElementsFit(array, ElementTypeOf(variant))) return ctx.Fail(Error::AllocArrayBadType);
    SafeArrayShape shape;
    if (!ReadShape(ctx, array, shape)) return 0;
    if (shape.dimensions == 0 || shape.total == 0) return ctx.Fail(Error::ArrayEmpty);
    if (shape.dimensions > 1) return ctx.Fail(Error::WrongSubscriptCount);
    const uint64_t bytes = uint64_t{shape.total} * size;
    return NewBuffer(ctx, bytes, [&](uint8_t* data) {
        void* elements = nullptr;
        if (FAILED(SafeArrayAccessData(array, &elements))) return ctx.Fail(Error::SafeArrayDataFailed);
        CopyBytes(data, elements, bytes);
        SafeArrayUnaccessData(array);
        return true;
    });
}

// What every cell of a script array must be, as its first cell decides.
struct CellKind {
    uint32_t form = 0;  // VF_INT, VF_FLOAT or VF_VARIANT
    VARTYPE type = VT_EMPTY;
    uint32_t size = 0;

    bool Matches(const Value& cell) const { return cell.Has(form) && (form != VF_VARIANT || cell.variant.vt == type); }
};

std::optional<CellKind> KindOf(const Value& first) {
    if (first.Has(VF_INT)) return CellKind{VF_INT, VT_EMPTY, 4};
    if (first.Has(VF_FLOAT)) return CellKind{VF_FLOAT, VT_EMPTY, 8};
    if (first.Has(VF_VARIANT)) {
        if (const uint32_t size = BufferElementSize(first.variant.vt))
            return CellKind{VF_VARIANT, first.variant.vt, size};
    }
    return std::nullopt;
}

void StoreCell(const CellKind& kind, const Value& cell, uint8_t* at) {
    switch (kind.form) {
        case VF_INT: CopyBytes(at, &cell.integer, 4); return;
        case VF_FLOAT: CopyBytes(at, &cell.real, 8); return;
        default:
            if (kind.type == VT_DECIMAL) {
                DECIMAL value = cell.variant.decVal;
                value.wReserved = 0;
                CopyBytes(at, &value, sizeof value);
            } else {
                CopyBytes(at, &cell.variant.llVal, kind.size);
            }
    }
}

int32_t FromScriptArray(Context& ctx, const ArrayBlock* block) {
    if (!block) return ctx.Fail(Error::ArrayAccess);
    if (block->IsMap()) return ctx.Fail(Error::ParameterNotArray);
    if (!block->cells || ProbeWrite(block->cells, uint64_t{block->cellCount} * sizeof(Value))) {
        return ctx.Fail(Error::ArrayAccess);
    }
    if (block->dimensionCount > 1) return ctx.Fail(Error::WrongSubscriptCount);
    if (block->dimensionCount == 0 || block->cellCount == 0) return ctx.Fail(Error::ArrayEmpty);
    const std::span<const Value> cells = block->Cells();
    const auto kind = KindOf(cells[0]);
    if (!kind) return ctx.Fail(Error::AllocArrayBadType);
    if (!std::ranges::all_of(cells, [&](const Value& cell) { return kind->Matches(cell); })) {
        return ctx.Fail(Error::AllocArrayMixedTypes);
    }
    return NewBuffer(ctx, uint64_t{block->cellCount} * kind->size, [&](uint8_t* data) {
        for (const Value& cell : cells) {
            StoreCell(*kind, cell, data);
            data += kind->size;
        }
        return true;
    });
}

bool BinaryAllocArray(Call& call) {
    Context& ctx = call.ctx;
    const Error pending = std::exchange(ctx.error.number, Error::None);
    const ValueCell& given = call.Arg(1);
    int32_t handle = 0;
    if (given.IsSafeArray()) {
        handle = FromSafeArray(ctx, given.variant);
    } else if (given.Has(VF_ARRAY)) {
        handle = FromScriptArray(ctx, given.block);
    } else {
        return call.Fail(Error::ParameterNotArray);
    }
    if (!handle) return false;
    ctx.error.number = pending;
    call.Return(handle);
    call.result.flags |= VF_BINARY_HANDLE;
    return true;
}

}  // namespace

extern const BuiltinTable kArrayToBufferBuiltins = {
    {Keyword::BinaryAllocArray, BinaryAllocArray},
};

}  // namespace tav
