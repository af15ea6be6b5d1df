// What IntControl 77 tells of the objects that the current variable table holds: their count, their list, and how
// many values hold one given object. Arrays are looked at cell by cell; maps are skipped.
#include "base/number_text.h"
#include "com/object_record.h"
#include "com/variant_bridge.h"
#include "engine/array_block.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

bool HoldsObject(const Value& value) {
    if (!value.Has(VF_VARIANT)) return false;
    switch (value.variant.vt) {
        case VT_DISPATCH:
        case VT_UNKNOWN:
        case kObjectHandleType:
        case VT_DISPATCH | VT_BYREF:
        case VT_UNKNOWN | VT_BYREF: return true;
        default: return false;
    }
}

// Each value of the table and of its arrays that holds an object.
template <class Visit>
void ForEachObject(Context& ctx, Visit visit) {
    for (const VarEntry& row : ctx.frames.current->Rows()) {
        if (HoldsObject(row)) visit(static_cast<const Value&>(row));
        if (!row.Has(VF_ARRAY) || !row.block || row.block->IsMap() || row.block->dimensionCount == 0) continue;
        for (const Value& cell : row.block->Cells()) {
            if (HoldsObject(cell)) visit(cell);
        }
    }
}

const void* ReferredPointer(const Value& value) {
    const VARIANT& v = value.variant;
    if (v.vt & VT_BYREF) return v.ppunkVal ? *v.ppunkVal : nullptr;
    return v.punkVal;
}

// The object of a value as the reference count compares it: a handle by its IDispatch or constants.
const void* ObjectPointer(Context& ctx, const Value& value) {
    if (IsObjectHandle(value)) {
        const CComObjectAg* record = RecordOf(value);
        if (!record) return nullptr;
        if (record->HasDispatch()) return record->Dispatch();
        return record->HasConstants() ? record->constants->Address() : nullptr;
    }
    if (HoldsObject(value)) return ReferredPointer(value);
    if (value.Has(VF_INT)) return IntToPointer<const void*>(value.integer);
    // IntControl hands the object over as the decimal text of its address.
    return value.Has(VF_STRING) ? IntToPointer<const void*>(StringToLong(TextOf(ctx, value))) : nullptr;
}

}  // namespace

int32_t ComCountObjects(Context& ctx) {
    int32_t count = 0;
    ForEachObject(ctx, [&](const Value&) { ++count; });
    return count;
}

std::string ComListObjects(Context& ctx, bool formatted) {
    std::string list;
    const char* separator = formatted ? "\r\n" : "\t";
    ForEachObject(ctx, [&](const Value& value) {
        const void* pointer = IsObjectHandle(value) ? value.variant.byref : ReferredPointer(value);
        // A reference to no interface is left out; a plain null interface is listed as 0.
        if (!pointer && (value.variant.vt & VT_BYREF) && !IsObjectHandle(value)) return;
        if (!list.empty()) list += separator;
        list += LongToString(PointerToInt(pointer));
    });
    return list;
}

int32_t ComCountObjectRefs(Context& ctx, const Value& object) {
    const void* wanted = ObjectPointer(ctx, object);
    if (!wanted) return 0;
    int32_t count = 0;
    ForEachObject(ctx, [&](const Value& value) { count += ObjectPointer(ctx, value) == wanted; });
    return count;
}

}  // namespace tav
