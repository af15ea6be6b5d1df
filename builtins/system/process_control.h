// Acting on running programs, for the built-ins and for IntControl's requests that close windows or end programs.
#pragma once

#include "engine/context.h"

namespace tav {

// Name types 0 and 1 ask the window named by the text to close (by system command 0x540 or by message 0x418), 2
// ends the window's process, 3 the process of the program named by the text; flags 1 searches the current session
// first. 1 done, 0 not, or 0 with an error.
template <class Char>
int32_t TerminateApp(Context& ctx, CText<Char> name, int32_t nameType, int32_t flags);

// The elevation type of the process's token: 1 no split token, 2 elevated, 3 an administrator not elevated; 0 before
// the user account control or when the token cannot be read.
int32_t UacElevationLevel();

}  // namespace tav
