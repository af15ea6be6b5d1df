// The window lists that IntControl gives, made by the same two walks as the list built-ins. Items are separated
// by tabs.
#pragma once

#include <array>

#include "engine/context.h"

namespace tav {

// The ids of the Explorer windows: of class "CabinetWClass" for mode 1, else "ExploreWClass".
std::string ExplorerWindowIds(Context& ctx, int32_t mode);
// The desktops of the process's window station.
std::string DesktopNames(Context& ctx);
// The ids of the windows of a desktop; nothing when it cannot be opened.
std::optional<std::string> DesktopWindowIds(Context& ctx, CStr desktop);
// For each of three classes, whether a window below the first top-level window of `windowClass` is of it:
// "0" none, "1" hidden, "2" visible, separated by blanks. The last such window decides.
std::string ChildClassMarks(Context& ctx, CStr windowClass, const std::array<CStr, 3>& childClasses);

}  // namespace tav
