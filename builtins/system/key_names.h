// The names that SendKey understands between braces. The hot-key names of menus, shortcuts and key waits, and the
// hot-key `KeyCode`, are the shortcut family's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tav {

// The virtual key of a keystroke name, compared without regard to case. Names of a held modifier begin with '*'.
std::optional<uint8_t> KeystrokeCode(std::string_view name);

}  // namespace tav
