// Reading the text of a window, and of the items of a list box or of a combo box's list, in either width. What
// is not there reads as an empty text.
#pragma once

#include <algorithm>

#include "base/text.h"
#include "base/win32.h"

namespace tav {

// The text of a window, whole.
template <class Char>
Text<Char> ControlText(HWND window) {
    Text<Char> text(static_cast<size_t>(std::max(TAV_AW(GetWindowTextLength)(window), 0)), Char());
    text.resize(static_cast<size_t>(
        std::max(TAV_AW(GetWindowText)(window, text.data(), static_cast<int>(text.size() + 1)), 0)));
    return text;
}

// The text of the item at `at`, measured in the width it is read in: a double-byte item has more bytes than UTF-16
// units.
template <class Char>
Text<Char> ListItemText(HWND list, LRESULT at, bool combo = false) {
    const LRESULT length = TAV_AW(SendMessage)(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, at, 0);
    Text<Char> text(static_cast<size_t>(std::max<LRESULT>(length, 0)), Char());
    const LRESULT got =
        TAV_AW(SendMessage)(list, combo ? CB_GETLBTEXT : LB_GETTEXT, at, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got < 0 ? 0 : std::min(static_cast<size_t>(got), text.size()));
    return text;
}

}  // namespace tav
