// Replaces %name% in a line by the variable's text before the line is read.
#pragma once

#include "engine/context.h"

namespace tav {

// Fills the fresh line `result`. With `includes`, and that option on, an #include line becomes a Call.
bool SubstituteLine(Context& ctx, const Line& source, Line& result, bool includes);

}  // namespace tav
