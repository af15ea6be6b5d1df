// String constants between $" and $" that may run over several lines. Reading one takes those lines from the script,
// and the statement goes on in the last of them.
#pragma once

#include "engine/context.h"

namespace tav {

// The cursor stands behind the opening pair. Without a result the constant is only read through.
bool ReadMultilineString(Context& ctx, ValueCell* result);

// Reads through every constant that opens in the rest of the statement, so that its further lines are not taken
// for statements.
bool SkipMultilineStrings(Context& ctx);

}  // namespace tav
