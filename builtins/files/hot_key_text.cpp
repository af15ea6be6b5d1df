/*
 * Turns the hot-key text of a shortcut into a 16-bit word and back. Parsing gathers modifier signs
 * until the first key ends the scan, and what follows that key is ignored. Formatting writes the
 * signs first and the key last, in braces unless it is a letter or digit.
 */
#include "builtins/files/hot_key_text.h"

#include "base/text.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kLongestKeyName = 10;

// The key of "{NAME}" at the start of `braced`; nothing for an unknown name, one too long or one without "}".
std::optional<uint8_t> BracedKey(std::string_view braced) {
    const size_t close = braced.find('}', 1);
    if (close == std::string_view::npos || close - 1 > kLongestKeyName) return std::nullopt;
    const std::string_view name = braced.substr(1, close - 1);
    if (name.size() == 1) return static_cast<uint8_t>(name[0]);
    // The cast keeps the low byte, so a kHotKeyVirtual flag in the code is dropped.
    if (const auto code = HotKeyCode(name)) return static_cast<uint8_t>(*code);
    return std::nullopt;
}

}  // namespace

uint16_t ParseHotKeyText(std::string_view text) {
    // HotKeyCode compares exactly, so "{f5}" is found only after upper-casing.
    const std::string upper = Uppercase(text);
    uint16_t modifiers = 0;
    for (size_t at = 0; at < upper.size(); ++at) {
        switch (const char c = upper[at]) {
            case '+': modifiers |= kHotKeyShift; break;
            case '^': modifiers |= kHotKeyCtrl; break;
            case '!': modifiers |= kHotKeyAlt; break;
            case '{':
                // After an unknown name the scan resumes at its first letter: if "XYZ" is unknown,
                // "{XYZ}" gives the key X.
                if (const auto key = BracedKey(std::string_view(upper).substr(at))) return modifiers | *key;
                break;
            default: return modifiers | static_cast<uint8_t>(c);
        }
    }
    return 0;
}

std::optional<std::string> FormatHotKeyText(uint16_t word) {
    if (word == 0) return std::nullopt;
    std::string text;
    if (word & kHotKeyShift) text += '+';
    if (word & kHotKeyCtrl) text += '^';
    if (word & kHotKeyAlt) text += '!';
    if (word & kHotKeyExtended) text += '?';
    const char key = static_cast<char>(word & 0xFF);
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return text += key;
    if (const auto name = HotKeyName(static_cast<uint8_t>(key))) return text.append("{").append(*name).append("}");
    return text += "{?}";
}

}  // namespace tav
