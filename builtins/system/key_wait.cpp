// WaitForKey and WaitForKeyEx: wait until one of a list of keys, with its exact modifiers, is pressed.
//
// A key text holds "!", "+" and "^" for Alt, Shift and Ctrl and then the key: a character, or a hot-key name in
// braces. An empty item of WaitForKeyEx keeps its number and matches nothing.
#include "base/text.h"
#include "builtins/files/hot_key_text.h"
#include "builtins/system/input_lock.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"

namespace tav {
namespace {

constexpr int kMaxWaitKeys = 100;
constexpr DWORD kPollPause = 20;

bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); }

// The key code of a text. A name in braces that is no hot key is not an error: its first letter is the key.
std::optional<KeyCode> ParseWaitKey(std::string_view text) {
    KeyCode modifiers = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = ToUpper(text[i]);
        switch (c) {
            case '!': modifiers |= kHotKeyAlt; continue;
            case '+': modifiers |= kHotKeyShift; continue;
            case '^': modifiers |= kHotKeyCtrl; continue;
            default: break;
        }
        char key = c;
        if (c == '{') {
            const size_t close = std::min(text.find('}', i + 1), text.size());
            const std::string name = Uppercase(text.substr(i + 1, close - i - 1));
            if (name.size() >= 2) {
                if (const auto code = HotKeyCode(name)) return static_cast<KeyCode>(*code | modifiers);
                continue;
            }
            if (name.size() == 1) {
                key = name[0];
            } else {
                continue;
            }
        }
        const auto code = IsLetterOrDigit(key) ? static_cast<BYTE>(key) : LOBYTE(VkKeyScanA(key));
        return static_cast<KeyCode>(code | modifiers);
    }
    return std::nullopt;
}

// Stores the key of one entry; an empty text stores nothing. False with 3123 for a text without a key.
bool ParseWaitKeys(Context& ctx, int number, std::string_view text) {
    if (number > kMaxWaitKeys || text.empty()) return true;
    const auto code = ParseWaitKey(text);
    if (!code) return ctx.Fail(Error::WaitForKeyBadKey);
    ctx.input->waitKeys[number] = *code;
    return true;
}

bool Down(SHORT state) { return (state & 0x8000) != 0; }

KeyCode CurrentModifiers() {
    KeyCode modifiers = 0;
    const auto held = [](int key) { return Down(GetKeyState(key)) || Down(GetAsyncKeyState(key)); };
    if (held(VK_SHIFT)) modifiers |= kHotKeyShift;
    if (held(VK_CONTROL)) modifiers |= kHotKeyCtrl;
    if (held(VK_MENU)) modifiers |= kHotKeyAlt;
    return modifiers;
}

// The number of the first entry that was just pressed, or 0.
int PollWaitKeys(const InputState& input) {
    const KeyCode modifiers = CurrentModifiers();
    for (int n = 1; n <= input.waitKeyCount; ++n) {
        const KeyCode entry = input.waitKeys[n];
        if (entry == 0 || (entry & kHotKeyModifiers) != modifiers) continue;
        if ((GetAsyncKeyState(LOBYTE(entry)) & 0x8001) == 0x8001) return n;
    }
    return 0;
}

enum class Limit { None, LookOnce, Until };

int WaitForKeys(Context& ctx, Limit limit, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (!ctx.run.abortFlag) {
        if (const int hit = PollWaitKeys(*ctx.input)) return hit;
        if (limit == Limit::LookOnce || (limit == Limit::Until && GetTickCount() - start >= milliseconds)) return 0;
        PumpMessages(ctx);
        WaitPumping(ctx, kPollPause);
    }
    return 0;
}

bool WaitForKey(Call& call) {
    InputState& input = *call.ctx.input;
    input.waitKeyCount = 0;
    for (int n = 1; n <= 5 && call.Has(n) && !call.Str(n).empty(); ++n) {
        input.waitKeys[n] = 0;
        if (!ParseWaitKeys(call.ctx, n, call.Str(n))) return false;
        input.waitKeyCount = static_cast<uint16_t>(n);
    }
    return call.Return(WaitForKeys(call.ctx, Limit::None, 0));
}

bool WaitForKeyEx(Call& call) {
    InputState& input = *call.ctx.input;
    input.waitKeyCount = 0;
    std::string_view list = call.Str(1);
    for (int n = 1; n <= kMaxWaitKeys; ++n) {
        const size_t tab = list.find('\t');
        const std::string_view item = list.substr(0, tab);
        input.waitKeys[n] = 0;
        if (!ParseWaitKeys(call.ctx, n, item)) return false;
        if (!item.empty()) input.waitKeyCount = static_cast<uint16_t>(n);
        if (tab == std::string_view::npos) break;
        list.remove_prefix(tab + 1);
    }
    const double seconds = call.Float(2);
    if (seconds < -0.0001) return call.Return(WaitForKeys(call.ctx, Limit::None, 0));
    if (seconds < 0.0001) return call.Return(WaitForKeys(call.ctx, Limit::LookOnce, 0));
    const double whole = static_cast<double>(static_cast<int64_t>(seconds));
    const auto milliseconds = static_cast<DWORD>(whole * 1000 + static_cast<int64_t>((seconds - whole) * 1000));
    return call.Return(WaitForKeys(call.ctx, Limit::Until, milliseconds));
}

}  // namespace

extern const BuiltinTable kKeyWaitBuiltins = {
    {Keyword::WaitForKey, WaitForKey},
    {Keyword::WaitForKeyEx, WaitForKeyEx},
};

}  // namespace tav
