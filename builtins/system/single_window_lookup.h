// One look, without retries, for the window that a script names: the empty text is the script's main window, a
// window id ("#WIN$ID#" and eight hexadecimal digits) is taken while the window exists, and anything else is a title
// pattern ("text" begins, "text~" equals, "~text" contains, "~text~" ends the title) matched among the top-level
// windows.
#pragma once

#include "engine/context.h"

namespace tav {

template <class Char>
HWND FindWindowOnce(Context& ctx, CText<Char> text);

}  // namespace tav
