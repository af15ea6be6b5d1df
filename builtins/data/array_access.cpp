#include "builtins/data/array_access.h"

#include "engine/hash_map.h"
#include "engine/variables.h"

namespace tav {

ArrayBlock* CellsOf(Call& call, int n) {
    ArrayBlock& array = call.Array(n);
    return array.IsMap() ? (call.Fail(Error::ArrayAccess), nullptr) : &array;
}

ArrayBlock* ElementsOf(Call& call, int n) {
    ArrayBlock* array = CellsOf(call, n);
    return array && array->dimensionCount == 0 ? (call.Fail(Error::ArrayEmpty), nullptr) : array;
}

CHashMap* MapOf(Call& call, int n) {
    ArrayBlock& block = call.Array(n);
    return block.IsMap() && block.map ? block.map : (call.Fail(Error::ArrayAccess), nullptr);
}

void BindToOrigin(Context& ctx, ValueCell& argument) {
    VarEntry* origin = OriginOf(ctx, argument);
    if (origin && argument.Has(VF_ARRAY) && origin->Has(VF_VARIANT) && !origin->Has(VF_ARRAY)) {
        SetArray(ctx, *origin, ArrayRef(argument.block));
    }
}

}  // namespace tav
