// Menu items named by their path of texts, as "File Open" names "&Open...\tCtrl+O" under "&File". Only letters and
// digits count, without regard to case, so blanks, dots and bars between the levels are all the same to the search.
#pragma once

#include "engine/context.h"

namespace tav {

// What a backslash in a path means. A script's SendMenusTo reads the path up to its first backslash; a host names
// the levels with backslashes between them ("File\Open").
enum class MenuPathBackslash { EndsPath, SeparatesLevels };

// The command id of the first item, depth first, whose path of texts matches; -1 when none does.
int32_t FindMenuItemId(Context& ctx, std::string_view path, HMENU menu,
                       MenuPathBackslash backslash = MenuPathBackslash::EndsPath);

}  // namespace tav
