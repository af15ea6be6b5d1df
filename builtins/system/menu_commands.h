// Menu items named by their path of texts, as "File Open" or "File\Open" names "&Open...\tCtrl+O" under "&File".
// Only letters and digits count, without regard to case.
#pragma once

#include "engine/context.h"

namespace tav {

// The command id of the first item, depth first, whose path of texts matches; -1 when none does.
int32_t FindMenuItemId(Context& ctx, std::string_view path, HMENU menu);

}  // namespace tav
