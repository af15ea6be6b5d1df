// The wrapper around every statement: it feeds the trace and the debugger, and decides what an error does. Cancel
// goes through the cancel mode and any other error through the error handler; what is left goes to the error box.
#pragma once

#include "engine/context.h"

namespace tav {

// Runs the statement at the cursor. `result` is set only by a `return` that ends the run.
Outcome ProcessStatement(Context& ctx, ValueCell& result);

// Offers the pending error of an assignment to the handler function, if one is set. When that handles it, the error
// is cleared and `value` is what the handler left in the error array's last cell.
bool AskHandlerForValue(Context& ctx, ValueCell& value);

// Tells the host of an error in the current statement, if it wants to know.
void NotifyErrorEvent(Context& ctx, CStr errorText);

// The debugger's last box; nothing inside a function. A statement that stopped the run marks its error as the one
// that ended it.
void ShowEndOfJob(Context& ctx, bool stoppedByStatement = false);

// The errors whose number and text are in `error.detail` and `error.keptText`.
bool IsExtenderError(int32_t number);
bool IsUserError(int32_t number);

}  // namespace tav
