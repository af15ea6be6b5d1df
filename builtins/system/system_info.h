// What IntControl and ExeTypeInfo ask of the system information built-ins.
#pragma once

#include "engine/builtin.h"

namespace tav {

// "Disable" or "Revert" the file-system redirection of WOW64; -1 when there is none or it failed.
int32_t Wow64FsRedirection(CStr request, int32_t value);
// True for a 64-bit Windows program.
bool ProbeBinaryType(const char* file);

}  // namespace tav
