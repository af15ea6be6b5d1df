// The hot keys of the menu files: a key message of the host becomes the WM_COMMAND of the item it belongs to.
#include "builtins/files/hot_key_text.h"
#include "engine/message_pump.h"
#include "host/menu_file.h"

namespace tav {
namespace {

constexpr WPARAM kLastControlLetter = 26;
constexpr uint16_t kControlToLetter = 0x40;

bool IsDown(int key) { return (GetKeyState(key) & 0x8000) || (GetAsyncKeyState(key) & 0x8000); }

// The key as the table holds it; nothing for a modifier pressed alone.
std::optional<uint16_t> KeyOfMessage(UINT message, WPARAM key) {
    uint16_t code;
    if (message == WM_KEYDOWN) {
        if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return std::nullopt;
        code = static_cast<uint16_t>((key & 0xFF) | kHotKeyVirtual);
    } else {
        uint8_t c = static_cast<uint8_t>(key);
        if (c >= 1 && c <= kLastControlLetter && IsDown(VK_CONTROL)) c |= kControlToLetter;
        code = static_cast<uint8_t>(ToUpper(static_cast<char>(c)));
    }
    if (IsDown(VK_SHIFT)) code |= kHotKeyShift;
    if (IsDown(VK_CONTROL)) code |= kHotKeyCtrl;
    if (IsDown(VK_MENU)) code |= kHotKeyAlt;
    return code;
}

}  // namespace

extern "C" int32_t __stdcall HotKeyCheck(HGLOBAL state, HWND window, UINT message, WPARAM key,
                                         const HotKeyTable* hotKeys) {
    return Guarded<int32_t>(0, [&]() -> int32_t {
        LockedContext locked(state);
        if (!locked || !hotKeys) return 0;
        const std::optional<uint16_t> code = KeyOfMessage(message, key);
        if (!code) return 0;
        const int32_t count = std::clamp(hotKeys->count, 0, HotKeyTable::kCapacity);
        const auto end = hotKeys->entries + count;
        const auto entry = std::find_if(hotKeys->entries, end, [&](const auto& row) { return row.key == *code; });
        if (entry == end) return 0;
        Context& ctx = *locked;
        if (IsWindowEnabled(window) && PostMessageA(window, WM_COMMAND, entry->commandId, 0) &&
            ctx.options.windowActionPause != 0) {
            WaitPumping(ctx, ctx.options.windowActionPause);
        }
        return 1;
    });
}

}  // namespace tav
