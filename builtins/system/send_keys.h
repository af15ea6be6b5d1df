// Typing into whatever window has the keyboard: the grammar of SendKey's texts, the lock keys, and the wait for a
// program to be ready for the next key.
#pragma once

#include "engine/context.h"

namespace tav {

// The toggle of a virtual key before the call; with `set`, the key is pressed when the toggle is not `state`.
// Codes outside 0-255 answer 0 and press nothing.
int32_t KeyToggleSet(Context& ctx, bool set, int32_t code, int32_t state);

// Waits until the window's program waits for input, pumping messages, until Ctrl+Break; gives up on any failure.
void WaitForInputIdleLoop(Context& ctx, HWND window);

// Notices a new foreground window and decides again whether keys go to a console and whether its program is waited
// on before each key.
void TrackKeyWindow(Context& ctx, HWND foreground);

}  // namespace tav
