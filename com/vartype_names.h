// VARTYPEs as text, both ways, and the test that decides whether an object name is bound as a moniker.
#pragma once

#include "base/text.h"
#include "base/win32.h"

namespace tav {

// The object-handle type word: the by-reference bit alone, which no ordinary VARIANT carries.
inline constexpr VARTYPE kObjectHandleType = VT_BYREF;
inline constexpr VARTYPE kNoVarType = 0xFFFF;
// The one number between VT_DECIMAL and VT_I1 that names no type.
inline constexpr VARTYPE kUnusedVarType = 15;
// The bits of a type word above its base type: VT_VECTOR, VT_ARRAY, VT_BYREF and VT_RESERVED.
inline constexpr VARTYPE kVarTypeFlags = VT_VECTOR | VT_ARRAY | VT_BYREF | VT_RESERVED;

// "VT_I4", "VT_BYREF|VT_ARRAY"... or "<unknown>".
const char* VarTypeName(VARTYPE type);

// The flag part, a bar and the base part; `strip` takes the "VT_" off each name.
std::string VarTypeToText(VARTYPE type, bool strip);

// One name, or two joined by "|" that make a type with a base and exactly one of VT_ARRAY and VT_BYREF.
// kNoVarType when there is no such type.
VARTYPE ParseVarTypeNames(std::string_view text);

bool IsMonikerName(std::string_view name);

}  // namespace tav
