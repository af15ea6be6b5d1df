// What the array and map built-ins share: the checks on an array argument, and the rebinding of a variable whose
// COM array arrived converted.
#pragma once

#include "engine/builtin.h"

namespace tav {

// The array argument when it has cells; a map has none (ArrayAccess).
ArrayBlock* CellsOf(Call& call, int n);
// The same, and not empty (ArrayEmpty).
ArrayBlock* ElementsOf(Call& call, int n);
// The map argument; an array is none (ArrayAccess).
CHashMap* MapOf(Call& call, int n);

// An array argument converted from a COM array lives only in the argument. The variable it was read from, which
// still holds the COM array, is given the script array, so that it sees what the built-in changed.
void BindToOrigin(Context& ctx, ValueCell& argument);

// The cell count as a script can have it, 0 for a map.
inline uint32_t CellCount(const ArrayBlock& array) { return array.IsMap() ? 0 : array.cellCount; }

}  // namespace tav
