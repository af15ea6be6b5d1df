#include "builtins/files/hot_key_text.h"

#include <array>
#include <span>

#include "base/text.h"

namespace tav {
namespace {

// The modifiers of the shell's word.
constexpr uint16_t kWordShift = 0x100, kWordCtrl = 0x200, kWordAlt = 0x400, kWordExtended = 0x800;

struct HotKeyName {
    std::string_view name;
    KeyCode code;
};

// Names are kept in 10-character fields wherever they are stored; none is longer.
constexpr size_t kNameField = 10;

// In the order of the keystroke built-ins. The last row ends the list: no upper-cased name meets it.
constexpr auto kHotKeys = std::to_array<HotKeyName>({
    {"BACKSPACE", 0x0008}, {"BS", 0x0008},      {"CLEAR", 0x100C},   {"DELETE", 0x102E},  {"DEL", 0x102E},
    {"DOWN", 0x1028},      {"END", 0x1023},     {"ENTER", 0x000D},   {"ESCAPE", 0x001B},  {"ESC", 0x001B},
    {"HELP", 0x102F},      {"HOME", 0x1024},    {"INSERT", 0x102D},  {"INS", 0x102D},     {"LEFT", 0x1025},
    {"PGDN", 0x1022},      {"PGUP", 0x1021},    {"PRTSC", 0x102C},   {"RIGHT", 0x1027},   {"TAB", 0x1009},
    {"UP", 0x1026},        {"F1", 0x1070},      {"F2", 0x1071},      {"F3", 0x1072},      {"F4", 0x1073},
    {"F5", 0x1074},        {"F6", 0x1075},      {"F7", 0x1076},      {"F8", 0x1077},      {"F9", 0x1078},
    {"F10", 0x1079},       {"F11", 0x107A},     {"F12", 0x107B},     {"F13", 0x107C},     {"F14", 0x107D},
    {"F15", 0x107E},       {"F16", 0x107F},     {"SPACE", 0x0020},   {"SP", 0x0020},      {"NUMPAD0", 0x1060},
    {"NUMPAD1", 0x1061},   {"NUMPAD2", 0x1062}, {"NUMPAD3", 0x1063}, {"NUMPAD4", 0x1064}, {"NUMPAD5", 0x1065},
    {"NUMPAD6", 0x1066},   {"NUMPAD7", 0x1067}, {"NUMPAD8", 0x1068}, {"NUMPAD9", 0x1069}, {"NUMPAD*", 0x106A},
    {"NUMPAD+", 0x106B},   {"NUMPAD-", 0x106D}, {"NUMPAD.", 0x106E}, {"NUMPAD/", 0x106F}, {"xyz", 0x00FF},
});
static_assert(kHotKeys.size() == 55);
constexpr std::span<const HotKeyName> kNamedKeys = std::span(kHotKeys).first(kHotKeys.size() - 1);

// The key of "{NAME}" at the start of `braced`; nothing for an unknown name, one too long or one without "}".
std::optional<uint8_t> BracedKey(std::string_view braced) {
    const size_t close = braced.find('}', 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view name = braced.substr(1, close - 1);
    if (name.size() == 1) return static_cast<uint8_t>(name[0]);
    const auto code = HotKeyCode(name);
    if (!code) return std::nullopt;
    return static_cast<uint8_t>(*code);
}

}  // namespace

std::optional<KeyCode> HotKeyCode(std::string_view upperName) {
    if (upperName.size() >= kNameField) return std::nullopt;
    for (const HotKeyName& row : kHotKeys) {
        if (row.name == upperName) return row.code;
    }
    return std::nullopt;
}

uint16_t ParseHotKeyText(std::string_view text) {
    const std::string upper = Uppercase(text);
    uint16_t modifiers = 0;
    for (size_t at = 0; at < upper.size(); ++at) {
        switch (const char c = upper[at]) {
            case '+': modifiers |= kWordShift; break;
            case '^': modifiers |= kWordCtrl; break;
            case '!': modifiers |= kWordAlt; break;
            case '{':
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
    if (word & kWordShift) text += '+';
    if (word & kWordCtrl) text += '^';
    if (word & kWordAlt) text += '!';
    if (word & kWordExtended) text += '?';
    const char key = static_cast<char>(word & 0xFF);
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return text += key;
    for (const HotKeyName& name : kNamedKeys) {
        if (static_cast<char>(name.code & 0xFF) == key) return text.append("{").append(name.name).append("}");
    }
    return text += "{?}";
}

}  // namespace tav
