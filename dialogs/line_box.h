// The line box of AskLine and AskPassword, for whoever else must ask for one line.
#pragma once

#include "engine/context.h"

namespace tav {

// Stores the entered line in `result` by `format`: 0 narrow, 1 wide, 2 and 3 four hexadecimal digits for each UTF-16
// unit, its low byte first. A password box starts empty. Cancel leaves 9999.
template <class Char>
bool AskLineBox(Context& ctx, TextView<Char> title, TextView<Char> prompt, TextView<Char> line, ValueCell& result,
                bool password, int32_t format);

}  // namespace tav
