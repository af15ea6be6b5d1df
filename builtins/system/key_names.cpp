#include "builtins/system/key_names.h"

#include <array>

#include "base/text.h"

namespace tav {
namespace {

struct KeystrokeName {
    std::string_view name;
    uint8_t code;
};

struct HotKeyRow {
    std::string_view name;
    KeyCode code;
};

// Names are kept in 10-character fields wherever they are stored; none is longer.
constexpr size_t kNameField = 10;

constexpr auto kKeystrokes = std::to_array<KeystrokeName>({
    {"BACKSPACE", 0x08}, {"BS", 0x08},       {"CANCEL", 0x03},  {"CAPSLOCK", 0x14}, {"CLEAR", 0x0C},
    {"DELETE", 0x2E},    {"DEL", 0x2E},      {"DOWN", 0x28},    {"END", 0x23},      {"ENTER", 0x0D},
    {"ESCAPE", 0x1B},    {"ESC", 0x1B},      {"HELP", 0x2F},    {"HOME", 0x24},     {"INSERT", 0x2D},
    {"INS", 0x2D},       {"LEFT", 0x25},     {"NUMLOCK", 0x90}, {"PAUSE", 0x13},    {"PGDN", 0x22},
    {"PGUP", 0x21},      {"PRTSC", 0x2C},    {"RIGHT", 0x27},   {"TAB", 0x09},      {"UP", 0x26},
    {"F1", 0x70},        {"F2", 0x71},       {"F3", 0x72},      {"F4", 0x73},       {"F5", 0x74},
    {"F6", 0x75},        {"F7", 0x76},       {"F8", 0x77},      {"F9", 0x78},       {"F10", 0x79},
    {"F11", 0x7A},       {"F12", 0x7B},      {"F13", 0x7C},     {"F14", 0x7D},      {"F15", 0x7E},
    {"F16", 0x7F},       {"SPACE", 0x20},    {"SP", 0x20},      {"SHIFT", 0x10},    {"CTRL", 0x11},
    {"MENU", 0x12},      {"ALT", 0x12},      {"NUMPAD0", 0x60}, {"NUMPAD1", 0x61},  {"NUMPAD2", 0x62},
    {"NUMPAD3", 0x63},   {"NUMPAD4", 0x64},  {"NUMPAD5", 0x65}, {"NUMPAD6", 0x66},  {"NUMPAD7", 0x67},
    {"NUMPAD8", 0x68},   {"NUMPAD9", 0x69},  {"NUMPAD*", 0x6A}, {"NUMPAD+", 0x6B},  {"NUMPAD-", 0x6D},
    {"NUMPAD.", 0x6E},   {"NUMPAD/", 0x6F},  {"NUMPAD~", 0x00}, {"LALT", 0xA4},     {"RALT", 0xA5},
    {"LCONTROL", 0xA2},  {"RCONTROL", 0xA3}, {"LSHIFT", 0xA0},  {"RSHIFT", 0xA1},   {"LWIN", 0x5B},
    {"RWIN", 0x5C},      {"APPS", 0x5D},     {"*LALT", 0xA4},   {"*RALT", 0xA5},    {"*LCONTROL", 0xA2},
    {"*RCONTROL", 0xA3}, {"*LSHIFT", 0xA0},  {"*RSHIFT", 0xA1}, {"*LWIN", 0x5B},    {"*RWIN", 0x5C},
    {"*APPS", 0x5D},     {"xyz", 0xFF},
});
static_assert(kKeystrokes.size() == 82);

constexpr auto kHotKeys = std::to_array<HotKeyRow>({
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

}  // namespace

std::optional<KeyCode> HotKeyCode(std::string_view upperName) {
    if (upperName.size() >= kNameField) return std::nullopt;
    for (const HotKeyRow& row : kHotKeys) {
        if (row.name == upperName) return row.code;
    }
    return std::nullopt;
}

std::optional<std::string_view> HotKeyName(uint8_t key) {
    for (const HotKeyRow& row : kHotKeys) {
        if ((row.code & 0xFF) == key) return row.name;
    }
    return std::nullopt;
}

std::optional<uint8_t> KeystrokeCode(std::string_view name) {
    if (name.size() >= kNameField) return std::nullopt;
    for (const KeystrokeName& row : kKeystrokes) {
        if (EqualsNoCase(row.name, name)) return row.code;
    }
    return std::nullopt;
}

}  // namespace tav
