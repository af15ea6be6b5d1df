#include "com/safearray.h"

#include "builtins/data/binary_buffer.h"
#include "com/com_errors.h"
#include "com/object_record.h"
#include "com/variant_text.h"
#include "engine/conversions.h"
#include "engine/evaluator.h"
#include "engine/upcalls.h"
#include "engine/variables.h"

namespace tav {
namespace {

// rgIndices for the script's subscripts: reversed, with the lower bounds added.
std::array<LONG, kMaxDimensions> IndicesOf(std::span<const int32_t> subscripts, const SafeArrayShape& shape) {
    std::array<LONG, kMaxDimensions> indices{};
    const int n = static_cast<int>(subscripts.size());
    for (int i = 0; i < n; ++i) indices[n - 1 - i] = subscripts[i] + (i < shape.dimensions ? shape.lowerBounds[i] : 0);
    return indices;
}

// The script subscripts of the element with that storage number.
std::array<int32_t, kMaxDimensions> SubscriptsAt(uint32_t number, const SafeArrayShape& shape) {
    std::array<int32_t, kMaxDimensions> subscripts{};
    for (int i = shape.dimensions - 1; i >= 0; --i) {
        subscripts[i] = static_cast<int32_t>(number % shape.counts[i]);
        number /= shape.counts[i];
    }
    return subscripts;
}

SAFEARRAY* CreateInScriptShape(VARTYPE type, const SafeArrayShape& shape) {
    SAFEARRAYBOUND bounds[kMaxDimensions];
    const int n = shape.dimensions;
    for (int i = 0; i < n; ++i) bounds[n - 1 - i] = {static_cast<ULONG>(shape.counts[i]), shape.lowerBounds[i]};
    return SafeArrayCreate(type, n, bounds);
}

// A scratch VARIANT of the element type that will receive an element's bytes; the element of a VARIANT array is
// the whole scratch VARIANT, which then starts empty.
bool PrepareScratch(VARIANT& scratch, VARTYPE type) {
    VariantInit(&scratch);
    scratch.vt = type;
    const bool known = VariantDataPointer(scratch, true) != nullptr;
    if (type == VT_VARIANT || !known) scratch.vt = VT_EMPTY;
    return known;
}

// Bytes of one element of the type as SafeArrayGetElement and SafeArrayPutElement move it through the element
// pointer; 0 for a type that has none.
uint32_t ElementWidth(VARTYPE type) { return type == VT_VARIANT ? sizeof(VARIANT) : VarTypeElementSize(type); }

// The features by which SafeArrayGetElement and SafeArrayPutElement copy an element of the type as a BSTR, an
// interface or a VARIANT rather than as plain bytes.
constexpr USHORT kCopyingFeatures = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;
USHORT CopyingFeatures(VARTYPE type) {
    switch (type) {
        case VT_BSTR: return FADF_BSTR;
        case VT_UNKNOWN: return FADF_UNKNOWN;
        case VT_DISPATCH: return FADF_DISPATCH;
        case VT_VARIANT: return FADF_VARIANT;
        default: return 0;
    }
}

// What a by-reference element may point to.
bool IsByRefElementType(VARTYPE base) {
    return base == VT_EMPTY || base == VT_ARRAY || (base >= VT_I2 && base <= VT_DECIMAL) ||
           (base >= VT_I1 && base <= VT_UINT) || base == VT_INT_PTR || base == VT_UINT_PTR;
}

}  // namespace

bool ElementsFit(SAFEARRAY* array, VARTYPE type) {
    return !array || (SafeArrayGetElemsize(array) == ElementWidth(type) &&
                      (array->fFeatures & kCopyingFeatures) == CopyingFeatures(type));
}

SAFEARRAY* SafeArrayOf(const VARIANT& variant) {
    if (!(variant.vt & VT_ARRAY)) return nullptr;
    if (variant.vt & VT_BYREF) return variant.pparray ? *variant.pparray : nullptr;
    return variant.parray;
}

bool ReadShape(Context& ctx, SAFEARRAY* array, SafeArrayShape& shape) {
    shape = {};
    if (!array) return true;
    const UINT n = SafeArrayGetDim(array);
    if (n > kMaxDimensions) return ctx.Fail(Error::SafeArrayTooManyDimensions);
    uint64_t total = 1;
    for (UINT d = 1; d <= n; ++d) {
        LONG lower = 0;
        LONG upper = 0;
        if (FAILED(SafeArrayGetLBound(array, d, &lower)) || FAILED(SafeArrayGetUBound(array, d, &upper))) {
            shape = {};
            return ctx.Fail(Error::SafeArrayInfoFailed);
        }
        const int64_t count = int64_t{upper} - lower + 1;
        shape.counts[n - d] = static_cast<int32_t>(std::max<int64_t>(count, 0));
        shape.lowerBounds[n - d] = lower;
        total *= shape.counts[n - d];
    }
    shape.dimensions = static_cast<int>(n);
    shape.total = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    return true;
}

void* VariantDataPointer(VARIANT& variant, bool get) {
    const VARTYPE type = variant.vt;
    if (type < VT_I2 || type > VT_UINT || type == kUnusedVarType) return nullptr;
    switch (type) {
        case VT_VARIANT:
        case VT_DECIMAL: return &variant;
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN: return get ? static_cast<void*>(&variant.byref) : variant.byref;
        default: return &variant.lVal;
    }
}

uint32_t VarTypeElementSize(VARTYPE type) {
    if (type & VT_BYREF) return IsByRefElementType(type & ~VT_BYREF) ? sizeof(void*) : 0;
    switch (type) {
        case VT_INT:
        case VT_UINT: return sizeof(INT);
        case VT_UINT_PTR:
        case VT_ARRAY: return sizeof(void*);
        default: return ScalarWidth(type);
    }
}

bool MakeByteVector(Context& ctx, VARTYPE type, size_t count, std::span<const uint8_t> bytes, VARIANT& made) {
    SafeArrayRef array(SafeArrayCreateVector(type, 0, static_cast<ULONG>(count)));
    if (!array) return ctx.Fail(Error::SafeArrayCreateFailed);
    if (!bytes.empty()) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array.get(), &data))) return ctx.Fail(Error::SafeArrayDataFailed);
        memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array.get());
    }
    made.vt = VT_ARRAY | type;
    made.parray = array.release();
    return true;
}

bool ReadComSubscripts(Context& ctx, std::array<int32_t, kMaxDimensions>& subscripts, int& count) {
    count = 0;
    do {
        if (count == kMaxDimensions) return ctx.Fail(Error::WrongSubscriptCount);
        ScopedCell subscript(ctx);
        if (!EvalNext(ctx, subscript)) return false;
        // The list's shape is checked before the value.
        const Keyword delimiter = ctx.token().code;
        if (delimiter != Keyword::Comma && delimiter != Keyword::CloseBracket) return ctx.Fail(Error::ArraySyntax);
        if (!ConvertToInt(ctx, subscript, true)) return ctx.FailUnlessFailed(Error::SubscriptNotNumeric);
        if (subscript.integer < 0) return ctx.Fail(Error::ArrayBadDimension);
        subscripts[count++] = subscript.integer;
    } while (ctx.token().code == Keyword::Comma);
    return true;
}

// ---- Script arrays and SAFEARRAYs

bool CResultVar::ToSafeArray(VARTYPE type) {
    if (!(type & VT_ARRAY) && type != VT_EMPTY && !(type & VT_VARIANT)) return ctx.Fail(Error::ComTypeMismatch);
    const ArrayBlock* block = value.block;
    if (!block || block->IsMap()) return ctx.Fail(Error::ArrayAccess);
    VARTYPE elementType = type & VT_TYPEMASK;
    SafeArrayRef made;
    if (block->cellCount == 0 || block->dimensionCount == 0) {
        made = SafeArrayRef(SafeArrayCreateVector(elementType ? elementType : VARTYPE{VT_VARIANT}, 0, 0));
        if (!made.get()) return ctx.Fail(Error::SafeArrayCreateFailed);
        if (!elementType) elementType = VT_VARIANT;
    } else {
        const Value& first = block->cells[0];
        if (!elementType) {
            const bool bytes = IsBinaryHandleValue(first) && first.flags == (VF_INT | VF_BINARY_HANDLE);
            if (!first.Has(VF_VARIANT) || first.IsSafeArray() || bytes) elementType = VT_VARIANT;
        }
        // An open type becomes the first element's; every element then goes as its own type, which must be that one.
        const bool open = !elementType;
        SafeArrayShape shape;
        shape.dimensions = block->dimensionCount;
        for (int i = 0; i < shape.dimensions; ++i) shape.counts[i] = block->dims[i];
        for (uint32_t k = 0; k < block->cellCount; ++k) {
            const Value& cell = value.block->cells[k];
            if (cell.flags == 0 && made.get()) continue;
            CResultVar element(ctx);
            if (cell.flags != 0) {
                ValueCell source{};
                static_cast<Value&>(source) = cell;
                source.ForgetOrigin();
                if (!element.AssignFrom(source) || !element.ToVariant(open ? VARTYPE{VT_EMPTY} : elementType))
                    return false;
            }
            VARIANT& v = element.value.variant;
            if (element.value.Has(VF_VARIANT)) UnlinkByRef(v);
            if (!made.get()) {
                if (!elementType) elementType = v.vt;
                made = SafeArrayRef(CreateInScriptShape(elementType, shape));
                if (!made.get()) return ctx.Fail(Error::SafeArrayCreateFailed);
                if (cell.flags == 0) continue;
            }
            if (!element.value.Has(VF_VARIANT)) continue;
            if (elementType != VT_VARIANT && v.vt != elementType) return ctx.Fail(Error::ComTypeMismatch);
            const auto subscripts = SubscriptsAt(k, shape);
            auto indices = IndicesOf({subscripts.data(), static_cast<size_t>(shape.dimensions)}, shape);
            void* data = elementType == VT_VARIANT ? &v : VariantDataPointer(v, false);
            if (!data && elementType != VT_VARIANT) return ctx.Fail(Error::ComTypeMismatch);
            if (FAILED(::SafeArrayPutElement(made.get(), indices.data(), data))) {
                return ctx.Fail(Error::SafeArrayCreateFailed);
            }
        }
    }
    ReleaseMyArray(value.block);
    value.block = nullptr;
    VariantInit(&value.variant);
    value.variant.vt = VT_ARRAY | elementType;
    value.variant.parray = made.release();
    value.flags = VF_VARIANT;
    return !(type & VT_BYREF) || MakeByRef(type);
}

bool CResultVar::VariantToArray() {
    if (!(value.variant.vt & VT_ARRAY)) return ctx.Fail(Error::ComTypeMismatch);
    SAFEARRAY* array = SafeArrayOf(value.variant);
    SafeArrayShape shape;
    if (!ReadShape(ctx, array, shape)) return false;
    Dimensions sizes{};
    for (int i = 0; i < shape.dimensions; ++i) sizes[i] = shape.counts[i];
    if (shape.total == 0) sizes = {};
    ArrayRef made = CreateMyArray(ctx, sizes);
    if (!made) return false;
    if (shape.total > 0) {
        VARTYPE type = VT_EMPTY;
        if (const HRESULT result = SafeArrayGetVartype(array, &type); FAILED(result)) {
            return FailWithHresult(ctx, result, "VariantToArray");
        }
        if (!ElementsFit(array, type)) return ctx.Fail(Error::ComTypeMismatch);
        void* data = nullptr;
        if (FAILED(SafeArrayLock(array))) return ctx.Fail(Error::SafeArrayDataFailed);
        if (FAILED(SafeArrayAccessData(array, &data))) {
            SafeArrayUnlock(array);
            return ctx.Fail(Error::SafeArrayDataFailed);
        }
        const UINT size = SafeArrayGetElemsize(array);
        bool done = true;
        for (uint32_t k = 0; k < shape.total && k < made->cellCount && done; ++k) {
            // The scratch VARIANT only views the element's bytes; it is never cleared.
            VARIANT scratch;
            if (!PrepareScratch(scratch, type)) {
                done = ctx.Fail(Error::ComTypeMismatch);
                break;
            }
            scratch.vt = type;
            memcpy(VariantDataPointer(scratch, true), static_cast<uint8_t*>(data) + uint64_t{k} * size, size);
            if (type == VT_DECIMAL) scratch.vt = VT_DECIMAL;
            Value& cell = made->cells[k];
            if (ComPtr<IDispatch> dispatch = GetDispatchFromVariant(ctx, scratch)) {
                CDispBuilder builder(dispatch.get(), true);
                done = MakeObject(ctx, builder, cell);
                continue;
            }
            VARIANT copy;
            VariantInit(&copy);
            if (const HRESULT result = VariantCopyInd(&copy, &scratch); FAILED(result)) {
                done = FailWithHresult(ctx, result, "VariantToArray");
                break;
            }
            InitValue(cell);
            cell.variant = copy;
            cell.flags = VF_VARIANT;
        }
        SafeArrayUnaccessData(array);
        SafeArrayUnlock(array);
        if (!done) return false;
    }
    ClearValueVariant(value);
    FreeTextForms(ctx, value);
    value.flags = 0;
    SetArray(ctx, value, std::move(made));
    return true;
}

// ---- Single elements

bool GetSafeArrayElement(Context& ctx, const VARIANT& array, std::span<const int32_t> subscripts, CResultVar& result) {
    SAFEARRAY* safeArray = SafeArrayOf(array);
    SafeArrayShape shape;
    if (!ReadShape(ctx, safeArray, shape)) return false;
    if (static_cast<int>(subscripts.size()) != shape.dimensions) return ctx.Fail(Error::WrongSubscriptCount);
    for (int i = 0; i < shape.dimensions; ++i) {
        if (subscripts[i] < 0 || subscripts[i] >= shape.counts[i]) return ctx.Fail(Error::SubscriptOutOfBounds);
    }
    auto indices = IndicesOf(subscripts, shape);
    const VARTYPE type = ElementTypeOf(array);
    ScopedVariant scratch;
    if (!PrepareScratch(scratch, type) || !ElementsFit(safeArray, type)) return ctx.Fail(Error::ComTypeMismatch);
    if (type != VT_VARIANT) scratch.vt = type;
    void* data = type == VT_VARIANT ? &scratch : VariantDataPointer(scratch, true);
    if (FAILED(SafeArrayGetElement(safeArray, indices.data(), data))) {
        scratch.vt = VT_EMPTY;
        return ctx.Fail(Error::SafeArrayInfoFailed);
    }
    if (type == VT_DECIMAL) scratch.vt = VT_DECIMAL;
    return result.SetVariant(scratch);
}

namespace {

// A new shape that holds the subscripts; the existing dimensions keep their lower bounds. One dimension grows in
// place, anything else is copied into a new SAFEARRAY, which replaces the old one in the VARIANT. An array VARIANT
// without a SAFEARRAY gets one.
bool GrowSafeArray(Context& ctx, VARIANT& variant, const SafeArrayShape& old, std::span<const int32_t> subscripts) {
    if ((variant.vt & VT_BYREF) && !variant.pparray) return ctx.Fail(Error::SafeArrayInfoFailed);
    SAFEARRAY* array = SafeArrayOf(variant);
    SafeArrayShape grown = old;
    grown.dimensions = static_cast<int>(subscripts.size());
    for (int i = 0; i < grown.dimensions; ++i) {
        grown.counts[i] = std::max(i < old.dimensions ? old.counts[i] : 0, subscripts[i] + 1);
        if (i >= old.dimensions) grown.lowerBounds[i] = 0;
    }
    if (old.dimensions == 1 && grown.dimensions == 1) {
        SAFEARRAYBOUND bound{static_cast<ULONG>(grown.counts[0]), old.lowerBounds[0]};
        return SUCCEEDED(SafeArrayRedim(array, &bound)) || ctx.Fail(Error::SafeArrayCreateFailed);
    }
    const VARTYPE type = ElementTypeOf(variant);
    SafeArrayRef made(CreateInScriptShape(type, grown));
    if (!made.get()) return ctx.Fail(Error::SafeArrayCreateFailed);
    for (uint32_t k = 0; k < old.total; ++k) {
        const auto at = SubscriptsAt(k, old);
        auto from = IndicesOf({at.data(), static_cast<size_t>(old.dimensions)}, old);
        auto to = IndicesOf({at.data(), static_cast<size_t>(grown.dimensions)}, grown);
        ScopedVariant element;
        if (!PrepareScratch(element, type)) return ctx.Fail(Error::ComTypeMismatch);
        if (type != VT_VARIANT) element.vt = type;
        const bool whole = type == VT_VARIANT || type == VT_DECIMAL;
        if (FAILED(SafeArrayGetElement(array, from.data(), whole ? &element : VariantDataPointer(element, true)))) {
            element.vt = VT_EMPTY;
            return ctx.Fail(Error::SafeArrayInfoFailed);
        }
        if (type == VT_DECIMAL) element.vt = VT_DECIMAL;
        void* put = whole ? &element : VariantDataPointer(element, false);
        if (FAILED(SafeArrayPutElement(made.get(), to.data(), put))) return ctx.Fail(Error::SafeArrayInfoFailed);
    }
    SAFEARRAY*& place = (variant.vt & VT_BYREF) ? *variant.pparray : variant.parray;
    SafeArrayDestroy(place);
    place = made.release();
    return true;
}

}  // namespace

bool PutSafeArrayElement(Context& ctx, VARIANT& array, std::span<const int32_t> subscripts, CResultVar& element) {
    SafeArrayShape shape;
    if (!ReadShape(ctx, SafeArrayOf(array), shape)) return false;
    if (!ElementsFit(SafeArrayOf(array), ElementTypeOf(array))) return ctx.Fail(Error::ComTypeMismatch);
    const int count = static_cast<int>(subscripts.size());
    if (count < shape.dimensions) return ctx.Fail(Error::WrongSubscriptCount);
    bool grow = count > shape.dimensions;
    for (int i = 0; i < shape.dimensions; ++i) {
        if (subscripts[i] < 0) return ctx.Fail(Error::SubscriptOutOfBounds);
        if (subscripts[i] >= shape.counts[i]) grow = true;
    }
    for (int i = shape.dimensions; i < count; ++i) {
        if (subscripts[i] < 0) return ctx.Fail(Error::SubscriptOutOfBounds);
    }
    if (grow && (!GrowSafeArray(ctx, array, shape, subscripts) || !ReadShape(ctx, SafeArrayOf(array), shape))) {
        return false;
    }
    const VARTYPE type = ElementTypeOf(array);
    if (!element.ToVariant(type)) return false;
    VARIANT& v = element.value.variant;
    UnlinkByRef(v);
    // A conversion may give another type, such as a text that is no date; its bits are no element of this array.
    if (!element.value.Has(VF_VARIANT) || (type != VT_VARIANT && v.vt != type)) {
        return ctx.Fail(Error::ComTypeMismatch);
    }
    auto indices = IndicesOf(subscripts, shape);
    void* data = type == VT_VARIANT ? &v : VariantDataPointer(v, false);
    if (!data) return ctx.Fail(Error::ComTypeMismatch);
    return SUCCEEDED(SafeArrayPutElement(SafeArrayOf(array), indices.data(), data)) ||
           ctx.Fail(Error::SafeArrayInfoFailed);
}

bool CResultVar::SafeArrayGetElement(std::span<const int32_t> subscripts, CResultVar& result) {
    return GetSafeArrayElement(ctx, value.variant, subscripts, result);
}

bool CResultVar::SafeArrayPutElement(std::span<const int32_t> subscripts, CResultVar& element) {
    return PutSafeArrayElement(ctx, value.variant, subscripts, element);
}

// ---- What the engine calls

bool ComSafeArrayGet(Context& ctx, VarRef variable, ValueCell& result) {
    std::array<int32_t, kMaxDimensions> subscripts;
    int count = 0;
    if (!ReadComSubscripts(ctx, subscripts, count)) return false;
    // The subscripts may have run script code that changed the variable.
    const VarEntry& row = RowOf(ctx, variable);
    if (!row.IsSafeArray()) return ctx.Fail(Error::ComTypeMismatch);
    CResultVar element(ctx);
    if (!GetSafeArrayElement(ctx, row.variant, {subscripts.data(), static_cast<size_t>(count)}, element)) return false;
    element.CopyOut(result);
    return true;
}

bool ComSafeArrayAssign(Context& ctx, VarRef variable, ValueCell& result) {
    std::array<int32_t, kMaxDimensions> subscripts;
    int count = 0;
    if (!get_token(ctx) || !ReadComSubscripts(ctx, subscripts, count) || !get_token(ctx)) return false;
    const Keyword code = ctx.token().code;
    if (code != Keyword::Assign && !IsCompoundAssignOp(code)) return ctx.Fail(Error::IllegalSyntax);
    ctx.run.current->assignTarget = variable;
    const std::span<const int32_t> at(subscripts.data(), static_cast<size_t>(count));
    if (!get_token(ctx) || !EvalLogical(ctx, result)) return false;
    if (code != Keyword::Assign) {
        const VarEntry& row = RowOf(ctx, variable);
        if (!row.IsSafeArray()) return ctx.Fail(Error::ComTypeMismatch);
        CResultVar current(ctx);
        if (!GetSafeArrayElement(ctx, row.variant, at, current)) return false;
        if (!ApplyCompoundAssign(ctx, code, current.value, result)) return false;
    }
    if (!ExpectEnd(ctx)) return false;
    VarEntry& row = RowOf(ctx, variable);
    if (!row.IsSafeArray()) return ctx.Fail(Error::ComTypeMismatch);
    CResultVar element(ctx);
    if (!element.AssignFrom(result) || !PutSafeArrayElement(ctx, row.variant, at, element)) return false;
    ctx.frames.all[variable.frame].lastAssignedRow = static_cast<int16_t>(variable.row);
    return true;
}

int32_t ComSafeArrayInfo(Context& ctx, const Value& value, int32_t request) {
    if (!value.Has(VF_VARIANT) || !(value.variant.vt & VT_ARRAY)) {
        if (request != kIsArray) ctx.Fail(Error::ParameterNotArray);
        return 0;
    }
    SafeArrayShape shape;
    if (!ReadShape(ctx, SafeArrayOf(value.variant), shape)) {
        if (request == kIsArray && ctx.error.number == Error::SafeArrayTooManyDimensions) ctx.ClearError();
        return 0;
    }
    switch (request) {
        case kIsMap: return 0;
        case kIsComArray:
        case kIsArray: return 1;
        case kDimensionCount: return shape.dimensions;
        case kCellCount: return static_cast<int32_t>(shape.total);
        default:
            if (request > kDimensionCount && request <= kLastDimension) {
                return request <= shape.dimensions ? shape.counts[request - 1] : 0;
            }
            ctx.Fail(Error::ArrInfoBadRequest);
            return 0;
    }
}

}  // namespace tav
