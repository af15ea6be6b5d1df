// The hot key of a shortcut as text ("^!{F5}": "+" Shift, "^" Ctrl, "!" Alt, then a letter, a digit or a key name in
// braces) and as the shell's word (the virtual key in the low byte, the modifiers 1 Shift, 2 Ctrl, 4 Alt and 8
// extended key in the high byte).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tav {

inline constexpr uint16_t kHotKeyShift = 0x100, kHotKeyCtrl = 0x200, kHotKeyAlt = 0x400, kHotKeyExtended = 0x800;

// 0 when the text holds no key. A name that is not known gives no key, and the text goes on behind its "{".
uint16_t ParseHotKeyText(std::string_view text);

// Nothing for the word 0. "?" marks the extended key, "{?}" a key without a name.
std::optional<std::string> FormatHotKeyText(uint16_t word);

}  // namespace tav
