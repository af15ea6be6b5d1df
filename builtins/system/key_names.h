// The two key-name tables: the names that SendKey understands between braces, and the hot-key names of menu and
// shortcut hot keys and of the key waits.
//
// A hot-key `KeyCode` holds the key in its low byte (an upper-case letter or digit as itself, another character as
// its virtual key, or the code of a named key), 0x1000 for a named key that is a virtual key, and the modifiers
// 0x2000 Alt, 0x4000 Ctrl, 0x8000 Shift.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/upcalls.h"  // HotKeyCode and HotKeyName

namespace tav {

using KeyCode = uint16_t;

inline constexpr KeyCode kHotKeyVirtual = 0x1000;
inline constexpr KeyCode kHotKeyAlt = 0x2000;
inline constexpr KeyCode kHotKeyCtrl = 0x4000;
inline constexpr KeyCode kHotKeyShift = 0x8000;
inline constexpr KeyCode kHotKeyModifiers = kHotKeyAlt | kHotKeyCtrl | kHotKeyShift;

// The virtual key of a keystroke name, compared without regard to case. Names of a held modifier begin with '*'.
std::optional<uint8_t> KeystrokeCode(std::string_view name);

}  // namespace tav
