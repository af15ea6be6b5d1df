// Privileges that some built-ins need before their system call.
#pragma once

#include "engine/context.h"

namespace tav {

// Enables the privilege in the token that the script runs with: the thread's while a run-as user is set, else the
// process's. False when the token does not hold it, or a call failed (recorded in the settings file).
bool EnablePrivilege(Context& ctx, const char* privilege);

}  // namespace tav
