// Finding a window by what a script calls it: a title pattern, a window id ("#WIN$ID#" and eight hexadecimal
// digits), or the empty text for the script's own main window. A pattern begins the title; a trailing "~" asks for
// the whole title, a leading one for a part of it, and both for its end. Also the activation step that the keyboard,
// menu and mouse built-ins share.
#pragma once

#include "engine/context.h"

namespace tav {

bool IsWinId(std::string_view text);
// The handle the id names, not checked for existence.
HWND ParseWinId(std::string_view text);
bool MatchTitle(std::string_view title, std::string_view pattern);

// One search of the top-level windows, or of all windows below `parent`; null when none matches.
HWND EnumerateForTitle(std::string_view pattern, HWND parent = nullptr);
// The empty text is the main window; an id counts only while its window exists; a pattern is looked for
// `retries` + 1 times, a second apart, until Ctrl+Break.
HWND FindWindowByTitle(Context& ctx, std::string_view text, int32_t retries);
// A child anywhere below the parent, looked for once; `parent` receives the parent found, or null.
HWND FindChildWindow(Context& ctx, std::string_view parentText, std::string_view childText, int32_t retries,
                     HWND* parent);

// Brings the window forward, or the popup that it waits on while it is disabled.
void ActivateWindowOrPopup(Context& ctx, HWND window);

// The built-ins' own: 1, or 0 with 1045 (no window) or 1368 (no child). A disabled child gives 0 without error.
int32_t WinActivate(Context& ctx, std::string_view title);
int32_t WinActivChild(Context& ctx, std::string_view parentTitle, std::string_view childTitle);

}  // namespace tav
