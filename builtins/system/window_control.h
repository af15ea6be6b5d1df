// The window built-ins that the host services and IntControl also call, with the built-ins' own errors.
#pragma once

#include "engine/context.h"

namespace tav {

// WinActivate: 1, or 0 with an error.
int32_t ActivateWindow(Context& ctx, CStr title);
// WinActivChild: 1; 0 when the child is disabled, or with an error.
int32_t ActivateChildWindow(Context& ctx, CStr parent, CStr child);
// DllHwnd: the window, or null without an error.
HWND WindowByTitle(Context& ctx, CStr title);
// SendMessageA: the message's answer; 0 with an error when `window` is neither a number nor a window id.
int32_t SendMessageByText(Context& ctx, CStr window, int32_t message, int32_t wParam, CStr text);
// WindowOnTop: mode -1 asks, 1 sets and 0 clears "always on top".
int32_t WindowOnTop(Context& ctx, CStr title, int32_t mode, bool retry);
// WinWaitReady: 1 when the window's program waits for input within the time.
int32_t WaitWindowReady(Context& ctx, CStr title, int32_t milliseconds);

// Whether the window is a console or an old DOS box.
bool IsDosWindow(HWND window);

// The program file behind a window: the host's own path for the script's main window, else the program's name
// without path and extension. Empty when there is none.
template <class Char>
std::optional<Text<Char>> GetWindowExeName(Context& ctx, HWND window);

}  // namespace tav
