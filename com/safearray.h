// SAFEARRAYs as scripts see them: subscripts count from 0 in every dimension whatever the lower bounds, and the
// script's first subscript addresses the SAFEARRAY's last dimension number, so that a script array and the
// SAFEARRAY made from it hold their elements in the same storage order.
#pragma once

#include <array>

#include "com/variant_bridge.h"
#include "engine/array_block.h"

namespace tav {

// In script order: entry 0 is the SAFEARRAY's last dimension number.
struct SafeArrayShape {
    int dimensions = 0;
    uint32_t total = 0;
    std::array<int32_t, kMaxDimensions> counts{};
    std::array<LONG, kMaxDimensions> lowerBounds{};
};

// The SAFEARRAY of an array VARIANT, also by reference; null when it has none.
SAFEARRAY* SafeArrayOf(const VARIANT& variant);
// Its element type: the type word without VT_ARRAY and VT_BYREF.
inline VARTYPE ElementTypeOf(const VARIANT& variant) { return variant.vt & VT_TYPEMASK; }

// False with 1726 or 1675; no SAFEARRAY is an empty shape.
bool ReadShape(Context& ctx, SAFEARRAY* array, SafeArrayShape& shape);

// What SafeArrayGetElement (get) and SafeArrayPutElement (put) are handed for an element of the VARIANT's type.
void* VariantDataPointer(VARIANT& variant, bool get);
// Bytes of one element of the type; 0 for a type that has no fixed width.
uint32_t VarTypeElementSize(VARTYPE type);
// The SAFEARRAY's elements are as wide as the type says and hold pointers only where it says so, or there is no
// SAFEARRAY. The type word of an array VARIANT from the other side need not agree with its SAFEARRAY, whose
// elements would then be copied past the place that receives them, or their bits taken for pointers.
bool ElementsFit(SAFEARRAY* array, VARTYPE type);

// A new vector of `count` elements of a one-byte type (VT_UI1 or VT_I1) that begins with a copy of `bytes`, as
// the array VARIANT `made`. False with 1677 or 1676.
bool MakeByteVector(Context& ctx, VARTYPE type, size_t count, std::span<const uint8_t> bytes, VARIANT& made);

// The current token is the '['; reads integer subscripts, none negative, and leaves the ']' as the current token.
bool ReadComSubscripts(Context& ctx, std::array<int32_t, kMaxDimensions>& subscripts, int& count);

// One element of the array VARIANT into `result`.
bool GetSafeArrayElement(Context& ctx, const VARIANT& array, std::span<const int32_t> subscripts, CResultVar& result);
// The element's value goes into the array VARIANT, which grows (or is replaced) when the subscripts lie beyond it.
bool PutSafeArrayElement(Context& ctx, VARIANT& array, std::span<const int32_t> subscripts, CResultVar& element);

}  // namespace tav
