/*
 * Moves values between the script's cells and automation VARIANTs, in both directions. CResultVar
 * holds one value while a call uses it: ToVariant prepares an argument, InitOutVariant an output,
 * SetVariant takes in a result, ToType makes a script form of a VARIANT, and WriteBack stores the
 * value in the variable or element it was read from. By-reference VARIANTs made here point to
 * blocks listed in one process-wide set, which is how UnlinkByRef tells them from the memory of
 * others. Several functions at the end lend a caller's value to a CResultVar for one operation.
 */
#include "com/variant_bridge.h"

#include "com/clr/runtime.h"

#include <cmath>
#include <unordered_set>

#include "base/number_text.h"
#include "com/com_errors.h"
#include "com/object_record.h"
#include "com/safearray.h"
#include "com/variant_text.h"
#include "engine/array_block.h"
#include "engine/conversions.h"

namespace tav {
namespace {

// Two below INT32_MAX, so that the half added by RoundHalfAway cannot carry the result out of the
// range of int32_t.
constexpr double kLargestRoundedInt = 2'147'483'645;
constexpr LCID kUserLocale = LOCALE_USER_DEFAULT;
constexpr int64_t kCurrencyScale = 10'000;  // a CY counts ten-thousandths

// The blocks that MakeByRef made and UnlinkByRef has not freed yet, for all contexts of the process.
std::unordered_set<void*>& OwnBlocks() {
    static std::unordered_set<void*> blocks;
    return blocks;
}

// How many bytes of a VARIANT's data a by-reference block holds; 0 for a type that is never held so.
size_t ByRefWidth(VARTYPE type) {
    if (type & VT_ARRAY) return sizeof(SAFEARRAY*);
    return type == VT_VARIANT ? sizeof(VARIANT) : ScalarWidth(type);
}

double RoundHalfAway(double real) { return std::trunc(real < 0 ? real - 0.5 : real + 0.5); }

// Single precision shows six decimals at most: the rest is the noise of the binary fraction. Very large values
// would overflow the division and are taken as they are.
double CutSingle(float single) {
    // 1.2345678 scales to about 1234567.75, the floor takes 1234567, and the result is 1.234567.
    const float scaled = single / 0.000001f;
    if (!std::isfinite(scaled)) return single;
    return std::floor(scaled) / 1e6;
}

// The number of an R4 or R8 VARIANT, by value or by a reference that is set; single precision is cut first.
std::optional<double> RealOf(const VARIANT& v) {
    const bool byRef = v.vt & VT_BYREF;
    const VARTYPE base = v.vt & ~VT_BYREF;
    if (base == VT_R4 && (!byRef || v.pfltVal)) return CutSingle(byRef ? *v.pfltVal : v.fltVal);
    if (base == VT_R8 && (!byRef || v.pdblVal)) return byRef ? *v.pdblVal : v.dblVal;
    return std::nullopt;
}

// Copies a by-reference VARIANT into blocks of its own; a VARIANT by reference may refer to one that is itself by
// reference, and every link of such a chain is copied.
HRESULT CopyByRef(const VARIANT& source, VARIANT& target) {
    const VARTYPE base = source.vt & ~VT_BYREF;
    VariantInit(&target);
    if (!source.byref) return E_INVALIDARG;
    if (base == VT_VARIANT && source.pvarVal && (source.pvarVal->vt & VT_BYREF)) {
        VARIANT inner;
        if (const HRESULT result = CopyByRef(*source.pvarVal, inner); FAILED(result)) return result;
        auto* block = static_cast<VARIANT*>(CoTaskMemAlloc(sizeof(VARIANT)));
        if (!block) {
            // VariantClear does not free what a reference points to, so the inner blocks are
            // turned back into values first.
            UnlinkByRef(inner);
            VariantClear(&inner);
            return E_OUTOFMEMORY;
        }
        *block = inner;
        OwnBlocks().insert(block);
        target.vt = VT_VARIANT | VT_BYREF;
        target.pvarVal = block;
        return S_OK;
    }
    // This makes an independent copy of what the reference points to. For a VT_BSTR by reference,
    // `target` first holds a new string by value; its pointer then moves into the block, which
    // owns the string from there on.
    if (const HRESULT result = VariantCopyInd(&target, const_cast<VARIANT*>(&source)); FAILED(result)) return result;
    const size_t width = base == VT_VARIANT ? sizeof(VARIANT) : ByRefWidth(target.vt);
    if (width == 0 || (base != VT_VARIANT && base != target.vt)) return S_OK;
    void* block = CoTaskMemAlloc(sizeof(VARIANT));
    if (!block) {
        VariantClear(&target);
        return E_OUTOFMEMORY;
    }
    memset(block, 0, sizeof(VARIANT));
    // A DECIMAL fills the VARIANT from its first byte, over `vt` itself, so its data cannot be
    // copied from lVal on as for the other types.
    if (base == VT_VARIANT || base == VT_DECIMAL) {
        memcpy(block, &target, sizeof(VARIANT));
    } else {
        memcpy(block, &target.lVal, width);
    }
    OwnBlocks().insert(block);
    target.vt = source.vt;
    target.byref = block;
    return S_OK;
}

template <class Char>
TextView<Char> CutAtNul(TextView<Char> text) {
    return text.substr(0, text.find(Char(0)));
}

// The address that an interface VARIANT or an object handle gives as its integer form.
int32_t InterfaceAddress(const Value& value) {
    if (IsObjectHandle(value)) {
        const CComObjectAg* record = RecordOf(value);
        if (!record) return 0;
        if (record->HasDispatch()) return PointerToInt(record->Dispatch());
        return record->constants ? PointerToInt(record->constants->Address()) : 0;
    }
    const VARIANT& v = value.variant;
    if (v.vt & VT_BYREF) return v.ppunkVal ? PointerToInt(*v.ppunkVal) : 0;
    return PointerToInt(v.punkVal);
}

bool IsInterfaceType(VARTYPE type) {
    const VARTYPE base = type & ~VT_BYREF;
    return base == VT_DISPATCH || base == VT_UNKNOWN;
}

// Runs an operation of CResultVar on a value that belongs to the caller, and leaves the result there.
template <class Operation>
bool OnValue(Context& ctx, Value& value, Operation operation) {
    CResultVar holder(ctx);
    // Only the bits move into the holder. The caller's copy is stale until `value` is assigned
    // below, and that happens whether or not the operation succeeds, since it may have freed or
    // replaced parts.
    static_cast<Value&>(holder.value) = value;
    const bool done = operation(holder);
    value = holder.value;
    // The caller owns the contents again, so the holder is marked empty and has nothing to free.
    holder.value.flags = 0;
    return done;
}

}  // namespace

// Pointer types count as 4 bytes, so the table fits a 32-bit process. MakeByRef and CopyByRef
// leave a value of a type that gives 0 here as a plain value.
uint32_t ScalarWidth(VARTYPE type) {
    switch (type) {
        case VT_I1:
        case VT_UI1: return 1;
        case VT_I2:
        case VT_BOOL:
        case VT_UI2: return 2;
        case VT_I4:
        case VT_UI4:
        case VT_ERROR:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
        case VT_R4: return 4;
        case VT_R8:
        case VT_DATE:
        case VT_CY:
        case VT_I8:
        case VT_UI8: return 8;
        case VT_DECIMAL: return sizeof(DECIMAL);
        default: return 0;
    }
}

// ---- VARIANT parts of values

size_t OwnByRefBlocks() { return OwnBlocks().size(); }

// Turns a reference made here back into the value it points to and frees the block. A VT_I4 by
// reference whose block holds 7 becomes a plain VT_I4 of 7, so a change that a callee wrote there
// is kept.
void UnlinkByRef(VARIANT& variant) {
    // The erase is also the ownership test: a reference to someone else's memory is not in the set
    // and stays untouched.
    if (!(variant.vt & VT_BYREF) || !OwnBlocks().erase(variant.byref)) return;
    void* block = variant.byref;
    const VARTYPE base = variant.vt & ~VT_BYREF;
    if (base == VT_VARIANT || base == VT_DECIMAL) {
        memcpy(&variant, block, sizeof(VARIANT));
        // The first two bytes of the block belong to the DECIMAL's reserved field, which a callee
        // may overwrite, so the type is written again after the copy.
        if (base == VT_DECIMAL) variant.vt = VT_DECIMAL;
    } else {
        variant.vt = base;
        variant.llVal = 0;
        memcpy(&variant.lVal, block, ByRefWidth(base));
    }
    CoTaskMemFree(block);
    // The block may have held another reference made here, as MakeByRef and CopyByRef can build
    // chains; this follows it to the value.
    if (base == VT_VARIANT) UnlinkByRef(variant);
}

void ClearValueVariant(Value& value) {
    if (!value.Has(VF_VARIANT)) return;
    // An object handle carries a counted record, not an automation type, so it gives back one use
    // and must not reach VariantClear.
    if (IsObjectHandle(value)) {
        if (CComObjectAg* record = RecordOf(value)) record->DropUse();
        value.variant.vt = VT_EMPTY;
        value.variant.byref = nullptr;
        return;
    }
    // Own blocks are dissolved first; VariantClear ignores what a reference points to, and both
    // the block and its contents would leak.
    UnlinkByRef(value.variant);
    VariantClear(&value.variant);
}

// Copies only the VARIANT part, and for an object also `integer`; the caller sets the target's
// flags. With `share` both handles use the same record, otherwise the target gets a copy of the
// record.
bool CopyValueVariant(Context& ctx, const Value& source, Value& target, bool share) {
    if (!source.Has(VF_VARIANT)) return true;
    if (IsObjectHandle(source)) {
        CComObjectAg* record = RecordOf(source);
        if (record && share) {
            record->AddUse();
        } else if (record && !(record = new (std::nothrow) CComObjectAg(*record))) {
            return ctx.Fail(Error::ComNoMemory);
        }
        target.variant.vt = kObjectHandleType;
        target.variant.byref = record;
        target.integer = PointerToInt(record);
        return true;
    }
    VARIANT copy;
    VariantInit(&copy);
    if (source.variant.vt & VT_BYREF) {
        if (const HRESULT result = CopyByRef(source.variant, copy); FAILED(result)) {
            return result == E_OUTOFMEMORY ? ctx.Fail(Error::ComNoMemory)
                                           : FailWithHresult(ctx, result, "VariantCopyInd");
        }
    } else if (const HRESULT result = VariantCopy(&copy, const_cast<VARIANT*>(&source.variant)); FAILED(result)) {
        return FailWithHresult(ctx, result, "VariantCopy");
    }
    target.variant = copy;
    return true;
}

// An empty pointer means either that the VARIANT gives no object or that wrapping it failed. Only
// the second sets the context's error, so a caller that must tell them apart looks there.
ComPtr<IDispatch> GetDispatchFromVariant(Context& ctx, const VARIANT& variant) {
    const bool byRef = variant.vt & VT_BYREF;
    switch (variant.vt & ~VT_BYREF) {
        case VT_DISPATCH:
            return ComPtr<IDispatch>::Share(byRef ? (variant.ppdispVal ? *variant.ppdispVal : nullptr)
                                                  : variant.pdispVal);
        case VT_UNKNOWN: {
            IUnknown* unknown = byRef ? (variant.ppunkVal ? *variant.ppunkVal : nullptr) : variant.punkVal;
            if (!unknown) return {};
            // A .NET object is reached through its runtime's dispatch wrapper, once the context hosts one.
            VARIANT object;
            object.vt = VT_UNKNOWN;
            object.punkVal = unknown;
            IDispatch* wrapper = nullptr;
            if (const HRESULT result = WrapDotNetObject(ctx, object, &wrapper); FAILED(result)) {
                FailWithHresult(ctx, result, "GetDispatchFromVariant");
                return {};
            }
            if (wrapper) return ComPtr<IDispatch>::Share(wrapper);
            ComPtr<IDispatch> dispatch;
            unknown->QueryInterface(IID_IDispatch, dispatch.put_void());
            return dispatch;
        }
        default: return {};
    }
}

bool ObjectHandleToDispatch(Context& ctx, const VARIANT& handle, VARIANT& dispatch) {
    const auto* record = static_cast<const CComObjectAg*>(handle.byref);
    if (!record) return ctx.Fail(Error::NullObject);
    IDispatch* object = record->Dispatch();
    if (!object) return false;
    object->AddRef();
    VariantInit(&dispatch);
    dispatch.vt = VT_DISPATCH;
    dispatch.pdispVal = object;
    return true;
}

// True also for a whole currency or decimal beyond int32_t, and for an R4 or R8 whatever its
// value. A currency of 2.5 is 25000 units, leaves 5000 after division by 10000 and is fractional;
// 3 is 30000 units, leaves 0 and is not.
bool VariantIsFractional(const Value& value) {
    if (!value.Has(VF_VARIANT) || IsObjectHandle(value)) return false;
    const VARIANT& v = value.variant;
    const bool byRef = v.vt & VT_BYREF;
    switch (v.vt & ~VT_BYREF) {
        case VT_R4:
        case VT_R8: return true;
        case VT_CY: {
            if (byRef && !v.pcyVal) return false;
            const int64_t units = (byRef ? *v.pcyVal : v.cyVal).int64;
            const int64_t whole = units / kCurrencyScale;
            return units % kCurrencyScale != 0 || whole < INT32_MIN || whole > INT32_MAX;
        }
        case VT_DECIMAL: {
            if (byRef && !v.pdecVal) return false;
            const DECIMAL& d = byRef ? *v.pdecVal : v.decVal;
            // The test goes by the stored form: 1.0 kept as 10 with scale 1 counts as fractional.
            // Lo32 holds the magnitude without the sign.
            return d.scale != 0 || d.Hi32 != 0 || d.Mid32 != 0 || d.Lo32 > INT32_MAX;
        }
        default: return false;
    }
}

// ---- CResultVar

void CResultVar::Reset() {
    // Nothing is freed here, so whatever the value owned must already be freed or handed on. Flags
    // of 0 mean no value at all; CopyOut and WriteBack turn that into an initialised one.
    InitValue(value);
    value.flags = 0;
}

void CResultVar::Clear(bool keepLink) {
    // The link to the variable or element is saved before Reset wipes it; WriteBack and Reload
    // need it to find their target.
    Value* source = value.sourceElement;
    const uint16_t index = value.varIndex;
    const uint16_t frame = value.varFrame;
    FreeValue(ctx, value);
    Reset();
    if (keepLink) {
        value.sourceElement = source;
        value.varIndex = index;
        value.varFrame = frame;
    }
}

void CResultVar::SetValue(ValueCell& cell) {
    Clear();
    value = cell;
    // The contents now belong to this holder; emptying the cell keeps them from being freed twice.
    InitValue(cell);
}

bool CResultVar::AssignFrom(const ValueCell& cell) {
    Clear();
    if (!CopyValue(ctx, cell, value)) return false;
    value.sourceElement = cell.sourceElement;
    value.varIndex = cell.varIndex;
    value.varFrame = cell.varFrame;
    return true;
}

void CResultVar::CopyOut(ValueCell& cell) {
    if (value.flags == 0) InitValue(static_cast<Value&>(value));
    FreeValue(ctx, cell);
    cell = value;
    Reset();
}

// Tries the forms in a fixed order, since a value can hold several at once: array, VARIANT, float,
// binary handle, integer, wide text, narrow text. A VARIANT that already has the type stays as it
// is, and so does one where either side is an array. For numbers and texts, VT_EMPTY as `type`
// means no preference.
bool CResultVar::ToVariant(VARTYPE type) {
    const uint32_t flags = value.flags;
    if (type == VT_NULL) {
        Clear(true);
        value.variant.vt = VT_NULL;
        value.flags = VF_VARIANT;
        return true;
    }
    if (value.Has(VF_ARRAY)) return ToSafeArray(type);
    if (value.Has(VF_VARIANT)) {
        if (type == value.variant.vt || ((type | value.variant.vt) & VT_ARRAY)) return true;
        return ChangeType(type);
    }
    if (value.Has(VF_FLOAT) && !(flags & ~(VF_FLOAT | VF_INT | VF_STRING | VF_WIDE))) {
        FreeTextForms(ctx, value);
        value.variant.vt = VT_R8;
        value.variant.dblVal = value.real;
        value.flags = VF_VARIANT;
        return ChangeType(type);
    }
    if (flags == (VF_INT | VF_BINARY_HANDLE)) return BinaryToVariant(type);
    // A file or buffer handle is an integer too.
    if (value.Has(VF_INT) && !value.Has(VF_UNSET)) return IntegerToVariant(type);
    if (value.Has(VF_WIDE)) return TextToVariant<wchar_t>(type);
    if (value.Has(VF_STRING)) return TextToVariant<char>(type);
    // A value with no usable form becomes the automation mark for an argument left out; ChangeType
    // lets that mark pass unchanged.
    value.variant.vt = VT_ERROR;
    value.variant.scode = DISP_E_PARAMNOTFOUND;
    return true;
}

bool CResultVar::IntegerToVariant(VARTYPE type) {
    const VARTYPE base = type & ~VT_BYREF;
    const int32_t n = value.integer;
    FreeTextForms(ctx, value);
    value.flags = VF_VARIANT;
    VARIANT& v = value.variant;
    VariantInit(&v);
    // The casts to the small types keep the low bits without a range check: 300 as VT_UI1 gives
    // 44. Types that fall to the default go through ChangeType, which fails on overflow.
    switch (base) {
        case VT_EMPTY:
        case VT_I4: v.vt = VT_I4, v.lVal = n; break;
        case VT_I2: v.vt = VT_I2, v.iVal = static_cast<SHORT>(n); break;
        case VT_UI2: v.vt = VT_UI2, v.uiVal = static_cast<USHORT>(n); break;
        case VT_I1: v.vt = VT_I1, v.cVal = static_cast<CHAR>(n); break;
        case VT_UI1: v.vt = VT_UI1, v.bVal = static_cast<BYTE>(n); break;
        case VT_UI4: v.vt = VT_UI4, v.ulVal = static_cast<ULONG>(n); break;
        case VT_BOOL: v.vt = VT_BOOL, v.boolVal = n ? VARIANT_TRUE : VARIANT_FALSE; break;
        default:
            v.vt = VT_I4, v.lVal = n;
            if (!ChangeType(base)) return false;
    }
    return !(type & VT_BYREF) || MakeByRef(type);
}

template <class Char>
bool CResultVar::TextToVariant(VARTYPE type) {
    const VARTYPE base = type & ~VT_BYREF;
    std::wstring wide;
    if constexpr (kIsWide<Char>) {
        wide = TextOf<wchar_t>(ctx, value);
    } else {
        auto widened = TryWiden(TextOf(ctx, value), ctx.options.codePage);
        if (!widened) return ctx.Fail(Error::ComNoMemory);
        wide = std::move(*widened);
    }
    const auto bstrOf = [](std::wstring_view text) {
        return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    };
    // The result is built aside; until FreeTextForms below, a failure leaves the value with its
    // texts intact.
    VARIANT made;
    VariantInit(&made);
    bool asText = true;
    // A text that is no currency, decimal or date goes as the text; only other types are coerced from it.
    const bool coerce = base != VT_CY && base != VT_DECIMAL && base != VT_DATE;
    if (base == VT_CY || base == VT_DECIMAL) {
        // With the prefix in front, digits that do not parse are an error; a text without it that
        // does not parse goes out as a string. Where the user's locale has a decimal point,
        // "#CURRENCY:2.5" becomes a cyVal of 25000.
        const auto number = TextHasPrefix<wchar_t>(wide, base == VT_CY ? "#CURRENCY:" : "#DECIMAL:");
        Bstr digits(bstrOf(number ? *number : std::wstring_view(wide)));
        if (!digits.get()) return ctx.Fail(Error::ComNoMemory);
        const HRESULT result = base == VT_CY ? VarCyFromStr(digits.get(), kUserLocale, 0, &made.cyVal)
                                             : VarDecFromStr(digits.get(), kUserLocale, 0, &made.decVal);
        if (SUCCEEDED(result)) {
            made.vt = base;
            asText = false;
        } else if (number) {
            return ctx.Fail(base == VT_CY ? Error::BadCurrencyText : Error::BadDecimalText);
        }
    } else if (base == VT_DATE) {
        const auto narrow = TryNarrow(wide, ctx.options.codePage);
        const auto date = narrow ? YmdHmsToDate(*narrow) : std::nullopt;
        Bstr text(bstrOf(wide));
        if (date) {
            made.date = *date;
            made.vt = VT_DATE;
            asText = false;
        } else if (text.get() && SUCCEEDED(VarDateFromStr(text.get(), kUserLocale, 0, &made.date))) {
            made.vt = VT_DATE;
            asText = false;
        }
    } else if (base == (VT_ARRAY | VT_VARIANT) || base == (VT_ARRAY | VT_UI1)) {
        // The raw UTF-16 bytes go into the array: "AB" gives the four bytes 65, 0, 66, 0. An empty
        // text still gets an array of one element.
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(wide.data()),
                                             wide.size() * sizeof(wchar_t));
        if (!MakeByteVector(ctx, VT_UI1, std::max<size_t>(bytes.size(), 1), bytes, made)) return false;
        asText = false;
    }
    if (asText) {
        made.vt = VT_BSTR;
        if (!(made.bstrVal = bstrOf(wide))) return ctx.Fail(Error::ComNoMemory);
    }
    FreeTextForms(ctx, value);
    value.variant = made;
    value.flags = VF_VARIANT;
    if (asText && coerce && base != VT_EMPTY && base != VT_BSTR && !ChangeType(base)) return false;
    return !(type & VT_BYREF) || MakeByRef(type);
}

bool CResultVar::ChangeType(VARTYPE type) {
    VARIANT& v = value.variant;
    if (IsMissingArgument(v)) return true;
    // A handle is not an automation type, so it is first exchanged for its IDispatch. The new
    // reference is taken before the handle is cleared, which may let go of the last use of the
    // record.
    if (IsObject()) {
        VARIANT dispatch;
        if (!ObjectHandleToDispatch(ctx, v, dispatch)) return ctx.FailUnlessFailed(Error::ComTypeMismatch);
        ClearValueVariant(value);
        v = dispatch;
        FreeTextForms(ctx, value);
        value.flags = VF_VARIANT;
    }
    if (type == VT_EMPTY || type == v.vt || type == VT_VARIANT) return true;
    const VARTYPE base = type & ~VT_BYREF;
    if ((type & VT_BYREF) && (base == v.vt || base == VT_VARIANT)) return MakeByRef(type);
    // VariantChangeType works in place and would overwrite the pointer to an own block, so the
    // block is dissolved first.
    UnlinkByRef(v);
    // VariantChangeType refuses to make a string of VT_NULL; here it becomes a null BSTR, which
    // counts as an empty string.
    if (v.vt == VT_NULL && base == VT_BSTR) {
        v.vt = VT_BSTR;
        v.bstrVal = nullptr;
    } else if (FAILED(VariantChangeType(&v, &v, 0, base))) {
        return ctx.Fail(Error::ComTypeMismatch);
    }
    if ((type & VT_BYREF) && !MakeByRef(type)) return false;
    if (value.Has(VF_ARRAY)) ReleaseMyArray(value.block);
    value.block = nullptr;
    FreeTextForms(ctx, value);
    value.flags = VF_VARIANT;
    return true;
}

bool CResultVar::MakeByRef(VARTYPE type) {
    VARIANT& v = value.variant;
    const VARTYPE base = type & ~VT_BYREF;
    // The value stays a plain value, without an error, when its type does not match or has no
    // by-reference width.
    if (base != v.vt && base != VT_VARIANT) return true;
    const size_t width = base == VT_VARIANT ? sizeof(VARIANT) : ByRefWidth(v.vt);
    if (width == 0) return true;
    // The block has the size of a whole VARIANT whatever the type, zeroed beyond the data. A VT_I4
    // of 7 puts 7 in the first four bytes and becomes VT_I4 | VT_BYREF.
    void* block = CoTaskMemAlloc(sizeof(VARIANT));
    if (!block) return ctx.Fail(Error::ComNoMemory);
    memset(block, 0, sizeof(VARIANT));
    if (base == VT_VARIANT || v.vt == VT_DECIMAL) {
        memcpy(block, &v, sizeof(VARIANT));
        v.vt = base == VT_VARIANT ? VT_VARIANT | VT_BYREF : VT_DECIMAL | VT_BYREF;
    } else {
        memcpy(block, &v.lVal, width);
        v.vt |= VT_BYREF;
    }
    v.byref = block;
    OwnBlocks().insert(block);
    FreeTextForms(ctx, value);
    value.flags = VF_VARIANT;
    return true;
}

bool CResultVar::ToType(ScriptType type) {
    switch (type) {
        case ScriptType::Integer:
        case ScriptType::Float:
        case ScriptType::Array:
            if (value.Has(static_cast<uint32_t>(type))) return true;
            break;
        case ScriptType::Narrow:
            if (value.Has(VF_STRING) && value.text) return true;
            break;
        case ScriptType::Wide:
            if (value.Has(VF_WIDE) && value.wide) return true;
            break;
        case ScriptType::None: return true;
    }
    if (!value.Has(VF_VARIANT)) return false;
    // An error from before is set aside, so that Failed() speaks only of this conversion, and is
    // put back unless a new one took its place. The result can be false without an error, as when
    // a real is too large for an integer.
    const Error pending = std::exchange(ctx.error.number, Error::None);
    bool done = false;
    switch (type) {
        case ScriptType::Integer: done = ToInteger(); break;
        case ScriptType::Float: done = ToFloat(); break;
        case ScriptType::Narrow:
        case ScriptType::Wide: done = VariantToString(type); break;
        case ScriptType::Array: done = VariantToArray(); break;
        case ScriptType::None: break;
    }
    if (!ctx.Failed()) ctx.error.number = pending;
    return done;
}

ScriptType CResultVar::NativeType() const {
    if (IsObject()) return ScriptType::Integer;
    switch (const VARTYPE base = value.variant.vt & ~VT_BYREF) {
        case VT_NULL:
        case VT_CY:
        case VT_DATE:
        case VT_DECIMAL: return ScriptType::Narrow;
        case VT_R4:
        case VT_R8:
        case VT_I8:
        case VT_UI8: return ScriptType::Float;
        case VT_BSTR: return ScriptType::Wide;
        case VT_VARIANT:
        case kUnusedVarType: return ScriptType::None;
        // Types above VT_INT (22) have no script form here: VT_ARRAY | VT_UI1 is 0x2011 and gives
        // None, which is why ComVariantToNative tests for arrays first. VT_BOOL (11) and VT_EMPTY
        // (0) become integers.
        default: return base > VT_INT ? ScriptType::None : ScriptType::Integer;
    }
}

bool CResultVar::ToInteger() {
    FreeTextForms(ctx, value);
    if (IsObject()) {
        value.integer = InterfaceAddress(value);
        value.flags |= VF_INT;
        return true;
    }
    const VARIANT& v = value.variant;
    const bool byRef = v.vt & VT_BYREF;
    const VARTYPE base = v.vt & ~VT_BYREF;
    if ((base == VT_R4 || base == VT_R8) && (!byRef || v.byref)) {
        const double real = base == VT_R4 ? (byRef ? *v.pfltVal : v.fltVal) : (byRef ? *v.pdblVal : v.dblVal);
        value.real = real;
        // Written as a negated comparison so that NaN is caught too. Such a value gives up its
        // VARIANT and remains as a float, and false without an error tells the caller so.
        if (!(std::fabs(real) <= kLargestRoundedInt)) {
            ClearValueVariant(value);
            value.flags = VF_FLOAT;
            return false;
        }
        value.integer = static_cast<int32_t>(RoundHalfAway(real));
    } else if (IsInterfaceType(v.vt)) {
        value.integer = InterfaceAddress(value);
    } else {
        ScopedVariant converted;
        if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&v), 0, VT_I4)))
            return ctx.Fail(Error::ComTypeMismatch);
        value.integer = converted.lVal;
    }
    value.flags = VF_VARIANT | VF_INT;
    return true;
}

bool CResultVar::ToFloat() {
    const bool object = IsObject();
    if (object) {
        value.integer = InterfaceAddress(value);
        value.real = value.integer;
    } else if (value.Has(VF_INT)) {
        value.real = value.integer;
    } else {
        const VARIANT& v = value.variant;
        if (const auto real = RealOf(v)) {
            value.real = *real;
        } else {
            ScopedVariant converted;
            if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&v), 0, VT_R8)))
                return ctx.Fail(Error::ComTypeMismatch);
            value.real = converted.dblVal;
        }
    }
    FreeTextForms(ctx, value);
    value.flags = (object ? kObjectHandleFlags : VF_VARIANT) | VF_FLOAT;
    return true;
}

bool CResultVar::VariantToString(ScriptType type) {
    const VARIANT& v = value.variant;
    const bool byRef = v.vt & VT_BYREF;
    const VARTYPE base = v.vt & ~VT_BYREF;
    std::optional<std::string> narrow;
    std::optional<std::wstring> wide;
    // Interfaces go first, because the general coercion at the end would ask the object for its
    // default value; here the text is the address.
    if (IsObject() || IsInterfaceType(v.vt)) {
        narrow = LongToString(InterfaceAddress(value));
    } else if (v.vt == VT_NULL || v.vt == VT_EMPTY) {
        narrow.emplace();
    } else if (const auto real = RealOf(v)) {
        if (!(narrow = FloatToString(ctx, *real))) return false;
    } else if (base == VT_CY && (!byRef || v.pcyVal)) {
        Bstr text;
        if (const HRESULT result = VarBstrFromCy(byRef ? *v.pcyVal : v.cyVal, kUserLocale, 0, text.put());
            FAILED(result)) {
            return FailWithHresult(ctx, result, "CResultVar::VariantToString");
        }
        wide.emplace(BstrView(text.get()));
    } else if (base == VT_DATE && (!byRef || v.pdate)) {
        narrow = DateToYmdHms(byRef ? *v.pdate : v.date).value_or("0000:00:00:00:00:00");
    } else if (v.vt == VT_BSTR) {
        wide.emplace(CutAtNul(BstrView(v.bstrVal)));
    } else {
        ScopedVariant converted;
        if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&v), 0, VT_BSTR)))
            return ctx.Fail(Error::ComTypeMismatch);
        wide.emplace(CutAtNul(BstrView(converted.bstrVal)));
    }
    if (type == ScriptType::Narrow) {
        // When the text cannot be narrowed it becomes empty without an error, while a failed
        // widening below is an error.
        if (!narrow && !(narrow = TryNarrow(*wide, ctx.options.codePage))) narrow.emplace();
        return AddTextForm<char>(ctx, value, *narrow);
    }
    if (!wide) {
        auto widened = TryWiden(*narrow, ctx.options.codePage);
        if (!widened) return ctx.Fail(Error::NotConvertibleToWide);
        wide = std::move(widened);
    }
    return AddTextForm<wchar_t>(ctx, value, *wide);
}

bool CResultVar::SetVariant(const VARIANT& variant) {
    // `variant` must not be the holder's own, since this frees the old value first. The link
    // stays, so that WriteBack can still deliver the result.
    Clear(true);
    ComPtr<IDispatch> dispatch;
    {
        // An empty pointer alone does not tell a failed wrapping from a plain value, so the error
        // is cleared first and then asked.
        const Error pending = std::exchange(ctx.error.number, Error::None);
        dispatch = GetDispatchFromVariant(ctx, variant);
        if (ctx.Failed()) return false;
        ctx.error.number = pending;
    }
    if (dispatch) {
        CDispBuilder builder(dispatch.get(), true);
        return MakeObject(ctx, builder, value);
    }
    // A reference that the other side made is followed here: no value may point into its memory.
    if ((variant.vt & VT_BYREF) && !variant.byref) return ctx.Fail(Error::ComTypeMismatch);
    VARIANT copy;
    VariantInit(&copy);
    if (const HRESULT result = VariantCopyInd(&copy, const_cast<VARIANT*>(&variant)); FAILED(result)) {
        return FailWithHresult(ctx, result, "VariantCopy");
    }
    value.variant = copy;
    value.flags = VF_VARIANT;
    return true;
}

bool CResultVar::ToObjectHandle() {
    ComPtr<IDispatch> dispatch;
    if (value.Has(VF_VARIANT)) dispatch = GetDispatchFromVariant(ctx, value.variant);
    if (!dispatch) return ctx.FailUnlessFailed(Error::NotAnObject);
    CDispBuilder builder(dispatch.get(), true);
    // `dispatch` holds its own reference, so the object survives the clearing of the VARIANT it
    // came from.
    Clear(true);
    return MakeObject(ctx, builder, value);
}

bool CResultVar::SetDispatch(CDispBuilder& builder) {
    Clear(true);
    return MakeObject(ctx, builder, value);
}

namespace {

// The variable or element that a value was read from; null when it has none, or with an error when its frame is
// gone.
Value* LinkedTarget(Context& ctx, const ValueCell& cell, Error whenGone) {
    if (cell.varIndex == kArrayElement) return cell.sourceElement;
    if (!cell.IsFromVariable()) return nullptr;
    if (cell.varFrame >= kMaxFrames) return nullptr;
    VarFrame& frame = ctx.frames.all[cell.varFrame];
    // The frame may have ended, or lost the row, since the value was read. Frame 0 is not asked
    // whether it is live.
    if ((cell.varFrame != 0 && !frame.live) || cell.varIndex >= frame.rowsInUse) {
        ctx.Fail(whenGone);
        return nullptr;
    }
    return &frame.rows[cell.varIndex];
}

}  // namespace

bool CResultVar::WriteBack() {
    Value* target = LinkedTarget(ctx, value, Error::PointerAccessFailed);
    // A missing link is no failure in itself: there is nothing to store, and the value stays here.
    if (!target) return !ctx.Failed();
    if (value.flags == 0) InitValue(static_cast<Value&>(value));
    FreeValue(ctx, *target);
    *target = value;
    // The target owns the contents now, so they are forgotten here and not freed.
    Reset();
    return true;
}

bool CResultVar::Reload() {
    Value* target = LinkedTarget(ctx, value, Error::VariableTableAccess);
    if (!target) return !ctx.Failed();
    Clear(true);
    return CopyValue(ctx, *target, value);
}

bool CResultVar::InitOutVariant(VARTYPE type) {
    Clear(true);
    // A cleared VARIANT keeps the pointer it held, which the callee would take for the output's old value.
    memset(&value.variant, 0, sizeof value.variant);
    value.variant.vt = type & ~VT_BYREF;
    value.flags = VF_VARIANT;
    // For VT_BYREF | VT_BSTR the callee gets a pointer to a zeroed block, that is to a null string
    // that it may replace; UnlinkByRef can later fetch what it wrote.
    return !(type & VT_BYREF) || MakeByRef(type);
}

// ---- What the engine calls

void ComVariantClear(Value& value) { ClearValueVariant(value); }

bool ComVariantCopy(Context& ctx, const Value& source, Value& target) {
    // An object's copy gets a record of its own; ComVariantShare counts one more use of the same
    // record instead.
    return CopyValueVariant(ctx, source, target, false);
}

bool ComVariantShare(Context& ctx, const Value& source, Value& target) {
    return CopyValueVariant(ctx, source, target, true);
}

bool ComVariantToType(Context& ctx, ValueFlags form, Value& value) {
    return OnValue(ctx, value, [&](CResultVar& holder) { return holder.ToType(static_cast<ScriptType>(form)); });
}

void ComVariantToScalar(Context& ctx, Value& value) {
    OnValue(ctx, value, [&](CResultVar& holder) {
        const ScriptType type = holder.NativeType();
        return type != ScriptType::None && holder.ToType(type);
    });
}

bool ComVariantToNative(Context& ctx, Value& value) {
    if (!value.Has(VF_VARIANT)) return true;
    return OnValue(ctx, value, [&](CResultVar& holder) {
        const ScriptType type = value.IsSafeArray() ? ScriptType::Array : holder.NativeType();
        return type != ScriptType::None && holder.ToType(type);
    });
}

std::optional<int64_t> ComVariantToInt64(Context& ctx, const Value& value) {
    if (!value.Has(VF_VARIANT)) return std::nullopt;
    // An object is not asked for its value: its member could run script code while the caller holds a buffer.
    if (IsObjectHandle(value) || IsInterfaceType(value.variant.vt)) return InterfaceAddress(value);
    // A copy is coerced as a VARIANT argument would be: the system rounds a real half to even.
    const Restore pending(ctx.error.number);
    CResultVar copy(ctx);
    if (!CopyValueVariant(ctx, value, copy.value, false)) return std::nullopt;
    // CopyValueVariant sets no flags, and ChangeType goes by them.
    copy.value.flags = VF_VARIANT;
    // ChangeType answers true for a missing argument and leaves it alone, so the type is checked
    // as well.
    if (!copy.ChangeType(VT_I8) || copy.value.variant.vt != VT_I8) return std::nullopt;
    return copy.value.variant.llVal;
}

bool ComVariantIsFractional(const Value& value) { return VariantIsFractional(value); }

bool ComValueToVariant(Context& ctx, Value& value) {
    return OnValue(ctx, value, [](CResultVar& holder) { return holder.ToVariant(VT_EMPTY); });
}

bool ComObjectHandleToVariant(Context& ctx, Value& value) {
    if (!IsObjectHandle(value)) return false;
    VARIANT dispatch;
    if (!ObjectHandleToDispatch(ctx, value.variant, dispatch)) return false;
    ClearValueVariant(value);
    FreeTextForms(ctx, value);
    value.variant = dispatch;
    value.flags = VF_VARIANT;
    value.integer = 0;
    return true;
}

std::string ComVariantTypeName(VARTYPE type) { return VarTypeToText(type, true); }

}  // namespace tav
