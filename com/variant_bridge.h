// The crossing between script values and VARIANTs. Every value that goes into a COM call, and every VARIANT that
// comes back, passes through a CResultVar.
//
// What stays true:
// - A value owns its VARIANT, as it owns its texts and its array reference (engine/value.h).
// - An object handle is flags VF_INT|VF_VARIANT|VF_OBJECT, type word kObjectHandleType, and the address of its
//   CComObjectAg both in the pointer word and, when it is made, in the integer form.
// - A by-reference VARIANT that a value holds points into a 16-byte block of its own (MakeByRef). One that a server
//   hands over is dereferenced on the way in (SetVariant), so no value points into a server's memory.
// - The missing-argument VARIANT (VT_ERROR, DISP_E_PARAMNOTFOUND) passes every coercion unchanged.
#pragma once

#include "base/com_ptr.h"
#include "com/vartype_names.h"
#include "engine/context.h"

namespace tav {

class CDispBuilder;
struct CComObjectAg;

inline constexpr uint32_t kObjectHandleFlags = VF_INT | VF_VARIANT | VF_OBJECT;

inline bool IsObjectHandle(const Value& value) {
    return (value.flags & (VF_VARIANT | VF_OBJECT)) == (VF_VARIANT | VF_OBJECT) &&
           value.variant.vt == kObjectHandleType;
}
inline CComObjectAg* RecordOf(const Value& value) { return static_cast<CComObjectAg*>(value.variant.byref); }

// Bytes of a value of a fixed-width type (a number, date, currency, DECIMAL, or the pointer of a BSTR or an
// interface); 0 for any other type.
uint32_t ScalarWidth(VARTYPE type);

// VT_ERROR with DISP_E_PARAMNOTFOUND: an omitted optional argument.
inline bool IsMissingArgument(const VARIANT& variant) {
    return variant.vt == VT_ERROR && variant.scode == DISP_E_PARAMNOTFOUND;
}

// The interpreter's forms, as CResultVar::ToType takes them.
enum class ScriptType : uint32_t {
    None = 0,
    Integer = VF_INT,
    Narrow = VF_STRING,
    Float = VF_FLOAT,
    Wide = VF_WIDE,
    Array = VF_ARRAY,
};

// One value on its way into or out of a COM call. It owns the value it holds until the value is handed on with
// CopyOut or WriteBack; its destructor frees what is still held.
class CResultVar : Pinned {
public:
    explicit CResultVar(Context& ctx) : ctx(ctx) { Reset(); }
    ~CResultVar() { Clear(); }

    Context& ctx;
    ValueCell value;

    // Takes the cell's 52 bytes, variable link included; the cell is left the integer 0. What was held is freed.
    void SetValue(ValueCell& cell);
    // Clears, then takes a copy of the cell with texts and VARIANT of its own; the link is kept.
    bool AssignFrom(const ValueCell& cell);
    // Frees what the value owns; the link is kept when asked.
    void Clear(bool keepLink = false);
    // Moves the value into the cell, whose old value is freed. An empty value arrives as the integer 0.
    void CopyOut(ValueCell& cell);

    bool IsObject() const { return IsObjectHandle(value); }

    // Into a VARIANT of the requested type, 0 for its natural one; VT_BYREF asks for a by-reference VARIANT.
    bool ToVariant(VARTYPE type);
    // Coerces the held VARIANT.
    bool ChangeType(VARTYPE type);
    // Moves the VARIANT into a block of its own; `type` without VT_BYREF must be the held type or VT_VARIANT.
    // Any other type, and one that cannot be held by reference, stays by value. False only with 1491.
    bool MakeByRef(VARTYPE type);
    // Adds an interpreter form to a VARIANT; the VARIANT stays. A pending error survives a success.
    bool ToType(ScriptType type);
    // The form that suits the VARIANT's type; None for those that have none.
    ScriptType NativeType() const;

    // Replaces the value by a copy of the VARIANT; an interface with IDispatch becomes an object handle.
    bool SetVariant(const VARIANT& variant);
    // Turns a held interface VARIANT into an object handle; 3131 when it has no IDispatch.
    bool ToObjectHandle();
    // An object handle on what the builder makes.
    bool SetDispatch(CDispBuilder& builder);

    // The held value replaces that of the variable or element it was read from; the holder is left empty.
    bool WriteBack();
    // Reads the variable or element again.
    bool Reload();
    // An empty output argument of the type, by reference when asked; the link is kept.
    bool InitOutVariant(VARTYPE type);

    // Array and binary-buffer conversions (safearray.cpp, binary_argument.cpp).
    bool ToSafeArray(VARTYPE type);
    bool VariantToArray();
    bool SafeArrayGetElement(std::span<const int32_t> subscripts, CResultVar& result);
    bool SafeArrayPutElement(std::span<const int32_t> subscripts, CResultVar& element);
    bool BinaryToVariant(VARTYPE type);
    // After the call: what the callee left goes into the buffer when its direction says so.
    bool BinaryWriteBack();

private:
    void Reset();
    bool IntegerToVariant(VARTYPE type);
    template <class Char>
    bool TextToVariant(VARTYPE type);
    bool ToInteger();
    bool ToFloat();
    bool VariantToString(ScriptType type);
    bool VariantToBinary();
    bool GrowSafeArray(std::span<int32_t> bounds);
};

// Frees what a VARIANT part holds: an object handle lets go of its record, a by-reference VARIANT is unlinked first.
void ClearValueVariant(Value& value);
// Moves a by-reference value out of its own block back into the VARIANT. Foreign references are left alone.
void UnlinkByRef(VARIANT& variant);
// The blocks that MakeByRef has made and UnlinkByRef not yet freed, in the whole process.
size_t OwnByRefBlocks();
// The target's VARIANT, which is empty, becomes a copy of the source's. `share` keeps one record for an object.
bool CopyValueVariant(Context& ctx, const Value& source, Value& target, bool share);
// The IDispatch in a VARIANT, with a reference of its own; null when there is none.
ComPtr<IDispatch> GetDispatchFromVariant(Context& ctx, const VARIANT& variant);
// The handle's IDispatch, with a reference of its own, as VT_DISPATCH. False without an error when it has none,
// with 1540 for a handle without record.
bool ObjectHandleToDispatch(Context& ctx, const VARIANT& handle, VARIANT& dispatch);
bool VariantIsFractional(const Value& value);

}  // namespace tav
