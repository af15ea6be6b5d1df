// Script values. One rule holds for all of them, in a variable, an element or a temporary: a value owns what it
// holds, that is its heap strings, one reference to its array or map, and its VARIANT. Every setter first frees what
// the target held, and a setter that fails leaves the target as it was.
#pragma once

#include "base/scope.h"
#include "base/text.h"
#include "engine/messages.h"
#include "tav/extender_interface.h"

namespace tav {

inline constexpr size_t VARNAMESIZE = 30;
inline constexpr uint16_t kNoVariable = 0xFFFF;
inline constexpr uint16_t kArrayElement = 0xFFFE;

inline constexpr uint32_t kValueForms = VF_INT | VF_STRING | VF_FLOAT | VF_WIDE | VF_ARRAY | VF_VARIANT;
inline constexpr uint32_t kTextForms = VF_STRING | VF_WIDE;
inline constexpr uint32_t kOwningForms = kTextForms | VF_ARRAY | VF_VARIANT;

#pragma pack(push, 4)

// An array element, and the first part of a cell and of a variable row. All zero is "no value".
struct Value {
    VARIANT variant;
    double real;
    int32_t integer;
    uint32_t flags;
    union {
        uint32_t text;  // heap offset
        ArrayBlock* block;
    };
    uint32_t wide;  // heap offset
    uint32_t reserved;

    bool Has(uint32_t forms) const { return flags & forms; }
    bool IsSafeArray() const { return Has(VF_VARIANT) && (variant.vt & VT_ARRAY); }
};

// A value on its way through an expression, with where it was read from.
struct ValueCell : Value {
    Value* sourceElement;  // good only until script code runs or the array changes
    uint16_t varIndex;     // a row, kArrayElement or kNoVariable
    uint16_t varFrame;

    bool IsFromVariable() const { return varIndex < kArrayElement; }
    void ForgetOrigin() {
        sourceElement = nullptr;
        varIndex = varFrame = kNoVariable;
    }
};

// A row of a variable table; free while its flags are 0.
struct VarEntry : Value {
    char name[VARNAMESIZE + 1];
    uint8_t declaredGlobal;
};

#pragma pack(pop)

static_assert(sizeof(Value) == 44 && sizeof(ValueCell) == 52 && sizeof(VarEntry) == 76);

// Makes raw memory the integer; nothing is freed.
inline void InitValue(Value& value, int32_t integer = 0) {
    value.variant.vt = VT_EMPTY;
    value.real = 0;
    value.integer = integer;
    value.flags = VF_INT;
    value.text = value.wide = value.reserved = 0;
}

inline void InitValue(ValueCell& cell, int32_t integer = 0) {
    InitValue(static_cast<Value&>(cell), integer);
    cell.ForgetOrigin();
}

void ReleaseForms(Context& ctx, Value& value);

// Lets go of what the value owns; one that owned anything is left the integer 0.
inline void FreeValue(Context& ctx, Value& value) {
    if (value.Has(kOwningForms)) ReleaseForms(ctx, value);
}

inline void SetInt(Context& ctx, Value& value, int32_t integer) {
    FreeValue(ctx, value);
    InitValue(value, integer);
}

inline void SetFloat(Context& ctx, Value& value, double real) {
    SetInt(ctx, value, 0);
    value.real = real;
    value.flags = VF_FLOAT;
}

inline void ClearValue(Context& ctx, Value& value) {
    SetInt(ctx, value, 0);
    value.flags = 0;
}

// The text may be the value's own. A NUL inside it ends what a script sees.
bool SetText(Context& ctx, Value& value, std::string_view text);
bool SetText(Context& ctx, Value& value, std::wstring_view text);

// Makes the value a terminated text of `length` units for the caller to fill; null when the heap is full.
template <class Char>
Char* AllocateText(Context& ctx, Value& value, uint64_t length);

// The form of that width; empty when the value lacks it.
template <class Char = char>
CText<Char> TextOf(const Context& ctx, const Value& value);

// The target gets a copy of its own; an object gets a new holder.
bool CopyValue(Context& ctx, const Value& source, Value& target);

// As CopyValue, but an object's holder is shared: the cell stands for the variable or element it was read from.
// The caller sets the cell's origin.
bool ReadValue(Context& ctx, const Value& source, Value& target);

// The source is left the integer 0.
inline void MoveValue(Context& ctx, Value& source, Value& target) {
    FreeValue(ctx, target);
    target = source;
    InitValue(source);
}

// What an assignment does: uses the cell up, but gives an object that was read from elsewhere a holder of its own.
bool StoreValue(Context& ctx, ValueCell& source, Value& target);

// A cell that frees itself. It starts as the integer 0.
struct ScopedCell : ValueCell, Pinned {
    explicit ScopedCell(Context& ctx, int32_t integer = 0) : owner(ctx) { InitValue(*this, integer); }
    ~ScopedCell() { FreeValue(owner, *this); }

    Context& owner;
};

}  // namespace tav
