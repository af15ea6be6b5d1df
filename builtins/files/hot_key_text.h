// Hot keys as text, and the names of the keys they may name between braces. Two encodings of a key are in use:
//
// A hot-key `KeyCode`, which menus, key waits and hot-key names use, holds the key in its low byte (an upper-case
// letter or digit as itself, another character as its virtual key, or the code of a named key), 0x1000 for a named
// key that is a virtual key, and the modifiers 0x2000 Alt, 0x4000 Ctrl, 0x8000 Shift.
//
// The hot key of a shortcut is text ("^!{F5}": "+" Shift, "^" Ctrl, "!" Alt, then a letter, a digit or a key name
// in braces) and, to the shell, a word: the virtual key in the low byte, the modifiers 1 Shift, 2 Ctrl, 4 Alt and 8
// extended key in the high byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tav {

using KeyCode = uint16_t;

inline constexpr KeyCode kHotKeyVirtual = 0x1000;
inline constexpr KeyCode kHotKeyAlt = 0x2000;
inline constexpr KeyCode kHotKeyCtrl = 0x4000;
inline constexpr KeyCode kHotKeyShift = 0x8000;
inline constexpr KeyCode kHotKeyModifiers = kHotKeyAlt | kHotKeyCtrl | kHotKeyShift;

// The code of a hot-key name, which the caller has upper-cased; the comparison is exact.
std::optional<KeyCode> HotKeyCode(std::string_view upperName);

// The shell's word of a shortcut's hot key text; 0 when the text holds no key. A name that is not known gives no
// key, and the text goes on behind its "{".
uint16_t ParseHotKeyText(std::string_view text);

// Nothing for the word 0. "?" marks the extended key, "{?}" a key without a name.
std::optional<std::string> FormatHotKeyText(uint16_t word);

}  // namespace tav
