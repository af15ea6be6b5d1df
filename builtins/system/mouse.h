// What the mouse built-ins share: the window under the cursor, the window a script names by parent and child
// titles, and one synthesised mouse input. Script coordinates are screen units, 0 to 1000 across the primary
// screen; the system's absolute mouse coordinates run from 0 to 65535 across it.
#pragma once

#include <optional>

#include "engine/context.h"

namespace tav {

struct MouseWindow {
    POINT cursor;
    HWND target;  // the enabled, visible control under the cursor, else the window under it
    bool isControl;
    HWND owner;  // the highest enabled, visible window above the target, else the target
};

// Nothing when no window is under the cursor.
std::optional<MouseWindow> GetMouseWindowInfo();

void SendMouseInput(LONG dx, LONG dy, DWORD data, DWORD flags);

// The absolute coordinate of a point `units` (0-1000) past `origin` pixels on an axis of `screen` pixels.
int64_t AbsoluteMouseCoordinate(int64_t origin, int64_t units, int64_t screen);

SIZE ScreenSize();

}  // namespace tav
