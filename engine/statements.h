// Runs one statement. There is no compile step: a structure is recognised each time its lines are reached, and
// while the top structure is skipping, lines are still read so that the nesting stays known.
#pragma once

#include "engine/context.h"

namespace tav {

// From the cursor. Stopped means that an error is pending.
Outcome ExecuteStatement(Context& ctx, ValueCell& result);

// Execution goes on behind the label's line.
bool JumpToLabel(Context& ctx, std::string_view label);

// Opens a gosub that returns to the next line.
bool PushGosub(Context& ctx, Error tooDeep);

// The box for an error inside `execute`, as IntControl 87 wants it. False when the user has cancelled.
bool ShowExecuteBox(Context& ctx, std::string_view errorText);

}  // namespace tav
