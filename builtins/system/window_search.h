// How a script names a window, and how that name becomes a handle.
//
// A window is named by a title pattern (begins with; "text~" equals; "~text" contains; "~text~" ends with), by a
// window id "#WIN$ID#" with eight hex digits of the handle, or by the empty text for the script's main window. Every
// search of windows goes through here, and so does the retry rule: a top-level search is tried again once a second,
// as often as IntControl 46 says, while a window id or a child search is never retried.
#pragma once

#include <array>

#include "engine/context.h"

namespace tav {

// Only the first 2049 characters of a title take part in a match.
inline constexpr size_t kTitleBufferSize = 2050;
inline constexpr size_t kWinIdLength = 16;

// What one search, or one window list, leaves for its enumeration callbacks.
struct WindowState {
    HWND foundWindow = nullptr;
    std::string pattern;
    std::wstring widePattern;

    // The two passes of a window list
    bool listFilling = false;
    size_t listTotal = 0;
    std::string listOutput;
    std::wstring listOutputW;
    bool listMultiple = false;
    bool listIncludeHidden = false;
    int32_t listReturnType = 0;
    DWORD listProcessId = 0;
    uint32_t listProcessFlags = 0;

    // IntControl 25: for each of three class names, "1" when a window below is of it and hidden, "2" when visible
    std::array<std::string, 3> childClassNames;
    std::string childClassMarks = "0 0 0";

    template <class Char>
    Text<Char>& Pattern() {
        if constexpr (kIsWide<Char>) {
            return widePattern;
        } else {
            return pattern;
        }
    }
    template <class Char>
    Text<Char>& ListOutput() {
        if constexpr (kIsWide<Char>) {
            return listOutputW;
        } else {
            return listOutput;
        }
    }
};

template <class Char>
bool MatchTitle(TextView<Char> title, TextView<Char> pattern);

// A window's title as the searches see it: at most 2049 characters.
template <class Char>
Text<Char> WindowTitle(HWND window);

template <class Char>
bool IsWinId(TextView<Char> text);
// Null when the text is no window id or, with `check`, when the window has gone. Digits that are not hexadecimal
// give the handle -2, which is no window.
template <class Char>
HWND ParseWinId(TextView<Char> text, bool check);
template <class Char>
Text<Char> FormatWinId(HWND window);

// A top-level window, or null. Only the title pattern is retried, `retries` more times.
template <class Char>
HWND FindWindowByTitle(Context& ctx, CText<Char> text, int32_t retries);
// A window anywhere below the parent that `parentText` names. Only the parent's search is retried.
template <class Char>
HWND FindChildWindow(Context& ctx, CText<Char> parentText, CText<Char> childText, int32_t retries,
                     HWND* parentOut = nullptr);

// One search without retries, in which the empty text is a pattern like any other (the waits look this way).
template <class Char>
HWND FindWindowOnce(Context& ctx, CText<Char> text);
// Whether `child` lies anywhere below `parent`.
bool IsBelow(Context& ctx, HWND parent, HWND child);
// The first window below the parent whose title matches, without retries.
template <class Char>
HWND FindChildByPattern(Context& ctx, HWND parent, CText<Char> pattern);

// Brings the window forward, or the popup that it waits on when it is disabled.
void ActivateWindowOrPopup(Context& ctx, HWND window);

// Makes the child the active one of its frame, as a click on it would: it is activated, its frame restores it, and it
// is activated again. A program that does not answer is waited for a few seconds at most.
void ActivateChild(HWND child);

// Posts a system command and gives the window the pause of IntControl 70 to act on it.
void PostSystemCommand(Context& ctx, HWND window, WPARAM command);

}  // namespace tav
