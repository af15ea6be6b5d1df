// A stand-in for the process start of the program-launch family, which also knows how to start as another user.
// This one only starts a command line as the current user; it goes when that family arrives.
#pragma once

#include "engine/context.h"

namespace tav {

// CreateProcess without application name, inheritance or environment. False with GetLastError telling why.
template <class Char>
bool StartProcess(Context& ctx, Text<Char> commandLine, const Char* directory, DWORD creationFlags,
                  TAV_AW_TYPE(STARTUPINFO) & startup, PROCESS_INFORMATION& process);

}  // namespace tav
