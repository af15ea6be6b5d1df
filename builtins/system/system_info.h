// What WinVersion and IntControl ask of the system information built-ins.
#pragma once

#include "engine/builtin.h"

namespace tav {

// GetVersionEx's platform: 5 for the Windows 9x family, 4 for NT, 3 for Win32s, else 0.
int32_t GetPlatformCode();
// Levels 6 to 9: service pack major and minor number, suite mask, product type; an empty text when unknown.
bool GetVersionField(Context& ctx, Value& result, int32_t level);
// The ReleaseId of Windows 10 and later, else an empty text.
bool GetReleaseId(Context& ctx, Value& result);
// "Disable" or "Revert" the file-system redirection of WOW64; -1 when there is none or it failed.
int32_t Wow64FsRedirection(CStr request, int32_t value);
// True for a 64-bit Windows program.
bool ProbeBinaryType(const char* file);

}  // namespace tav
