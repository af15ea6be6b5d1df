// Target names: where a copy, move or rename puts each source file, given a directory, a name or a mask with "*"
// and "?".
#pragma once

#include "engine/context.h"

namespace tav {

// A directory, or a text ending in ":" or "\", becomes all files in it; anything else stays as it is.
std::optional<std::wstring> MakeTargetMask(Context& ctx, std::wstring_view target);

// The target path for one source file. Without a directory in the mask the current directory (or the current
// directory of the mask's drive) is used. Nothing, with 1433, when the name would be too long: a file is never sent
// to a partial name.
std::optional<std::wstring> MapFileNameToMask(Context& ctx, std::wstring_view source, std::wstring_view mask);

// The last component is a port: COM1 to COM9, LPT1 to LPT9, USB000 to USB999.
bool IsDeviceFileName(std::wstring_view name);

}  // namespace tav
