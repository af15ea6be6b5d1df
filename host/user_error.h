// The errors that a script raises itself, with a severity of its choice and a code from 7000 to 7999.
#pragma once

#include "engine/context.h"

namespace tav {

// Severity -1, -2 or -3. Always false: the error, or 9016 once its box has been shown, is pending; the user may
// have chosen to let the script go on.
bool RaiseUserError(Context& ctx, int32_t severity, int32_t code, std::string_view text);

}  // namespace tav
