// SendKey, SendKeysTo and SendKeysChild; KeyToggleGet, KeyToggleSet and IsKeyDown.
//
// A key text is read from left to right: plain characters as the keyboard layout types them, "+", "^" and "!" for
// Shift, Ctrl and Alt on the next key, "~" for Enter, and braces for a literal sign, a named key, a count, or a
// held left or right modifier ("{*LSHIFT}"). A bad brace ends the text with -1, after the keys before it.
#include "builtins/system/send_keys.h"

#include "base/number_text.h"
#include "base/text.h"
#include "builtins/system/input_lock.h"
#include "builtins/system/key_names.h"
#include "builtins/system/process_search.h"
#include "builtins/system/window_control.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

enum Modifier : uint32_t {
    kShift = 1,
    kCtrl = 2,
    kAlt = 4,
    kLeftAlt = 8,
    kRightAlt = 0x10,
    kLeftCtrl = 0x20,
    kRightCtrl = 0x40,
    kLeftShift = 0x80,
    kRightShift = 0x100,
    kLeftWin = 0x200,
    kRightWin = 0x400,
    kApps = 0x800,
    kAnyAlt = kAlt | kLeftAlt | kRightAlt,
};

struct ModifierKey {
    uint32_t bit;
    BYTE key;
};

// Pressed in this order; the Alt keys (the last three) are released before the key itself, the rest after it in
// the reverse order.
constexpr ModifierKey kModifierKeys[] = {
    {kShift, VK_SHIFT},       {kLeftShift, VK_LSHIFT},   {kRightShift, VK_RSHIFT}, {kCtrl, VK_CONTROL},
    {kLeftCtrl, VK_LCONTROL}, {kRightCtrl, VK_RCONTROL}, {kLeftWin, VK_LWIN},      {kRightWin, VK_RWIN},
    {kApps, VK_APPS},         {kAlt, VK_MENU},           {kLeftAlt, VK_LMENU},     {kRightAlt, VK_RMENU},
};
constexpr size_t kAltKeys = 3;

constexpr BYTE kKeypadEnter = 0;  // the keystroke table's code for it

void PumpTwice(Context& ctx) {
    PumpMessages(ctx);
    PumpMessages(ctx);
}

bool Quiet(Context& ctx) { return ctx.input->consoleKeysActive; }

bool NeedsExtendedFlag(BYTE code) {
    const auto in = [code](int low, int high) { return code >= low && code <= high; };
    return !(in(0x08, 0x20) || in(0x30, 0x5A) || in(0x70, 0x87) || in(0xBA, 0xC0) || in(0xDB, 0xDE));
}

void SendKeyboardInput(Context& ctx, WORD key, WORD scan, DWORD flags) {
    if (ctx.options.useSendInput) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki = {key, scan, flags, 0, 0};
        SendInput(1, &input, sizeof input);
    } else {
        keybd_event(static_cast<BYTE>(key), static_cast<BYTE>(scan), flags, 0);
    }
}

void InjectKey(Context& ctx, BYTE code, bool down) {
    DWORD flags = 0;
    if (code == kKeypadEnter) {
        code = VK_RETURN;
        flags = KEYEVENTF_EXTENDEDKEY;
    } else if (NeedsExtendedFlag(code)) {
        flags = KEYEVENTF_EXTENDEDKEY;
    }
    if (!down) flags |= KEYEVENTF_KEYUP;
    SendKeyboardInput(ctx, code, LOBYTE(MapVirtualKeyA(code, MAPVK_VK_TO_VSC)), flags);
    if (!Quiet(ctx)) PumpTwice(ctx);
}

void SendChord(Context& ctx, BYTE code, uint32_t held, int32_t times) {
    std::optional<UserInputAllowed> lifted;
    if (g_system.osWin2000OrLater && (held & kAnyAlt)) lifted.emplace(ctx);
    for (int32_t i = 0; i < times; ++i) {
        for (const ModifierKey& modifier : kModifierKeys) {
            if (held & modifier.bit) InjectKey(ctx, modifier.key, true);
        }
        InjectKey(ctx, code, true);
        for (size_t k = std::size(kModifierKeys); k-- > std::size(kModifierKeys) - kAltKeys;) {
            if (held & kModifierKeys[k].bit) InjectKey(ctx, kModifierKeys[k].key, false);
        }
        InjectKey(ctx, code, false);
        for (size_t k = std::size(kModifierKeys) - kAltKeys; k-- > 0;) {
            if (held & kModifierKeys[k].bit) InjectKey(ctx, kModifierKeys[k].key, false);
        }
    }
}

// A character that no key of the layout types goes as itself, as Unicode input.
void SendUnicode(Context& ctx, std::string_view character, int32_t times) {
    wchar_t units[2] = {};
    const int count = MultiByteToWideChar(CP_ACP, 0, character.data(), static_cast<int>(character.size()), units, 2);
    for (int32_t i = 0; i < times; ++i) {
        for (int u = 0; u < count; ++u) {
            for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
                INPUT input{};
                input.type = INPUT_KEYBOARD;
                input.ki = {0, static_cast<WORD>(units[u]), KEYEVENTF_UNICODE | up, 0, 0};
                SendInput(1, &input, sizeof input);
                if (!Quiet(ctx)) PumpTwice(ctx);
            }
        }
    }
}

// Length in bytes of the character that starts the text.
size_t CharacterLength(std::string_view text) {
    return text.size() >= 2 && IsDBCSLeadByte(static_cast<BYTE>(text[0])) ? 2 : 1;
}

void TypeCharacter(Context& ctx, std::string_view character, uint32_t held, int32_t times) {
    const SHORT scan = character.size() == 1 ? VkKeyScanA(character[0]) : -1;
    if (scan == -1) return SendUnicode(ctx, character, times);
    SendChord(ctx, LOBYTE(scan), held | HIBYTE(scan), times);
}

std::optional<uint32_t> HeldModifier(std::string_view name) {
    struct Row {
        std::string_view name;
        uint32_t nt;
        uint32_t other;
    };
    constexpr Row kRows[] = {
        {"*LWIN", kLeftWin, kLeftWin},    {"*RWIN", kRightWin, kRightWin}, {"*APPS", kApps, kApps},
        {"*LALT", kLeftAlt, kAlt},        {"*RALT", kRightAlt, kAlt},      {"*LCONTROL", kLeftCtrl, kCtrl},
        {"*RCONTROL", kRightCtrl, kCtrl}, {"*LSHIFT", kLeftShift, kShift}, {"*RSHIFT", kRightShift, kShift},
    };
    for (const Row& row : kRows) {
        if (EqualsNoCase(row.name, name)) return g_system.osNtFamily ? row.nt : row.other;
    }
    return std::nullopt;
}

// What a pair of braces holds: a character or a name, and how often to send it.
struct Braced {
    std::string_view name;
    int32_t times = 1;
};

// Takes "{x}", "{name}" or "{name count}" from the front of the text; nothing when no "}" closes it. "{x}" is x
// itself, whatever x is; otherwise the name ends at the next "}".
std::optional<Braced> ReadBraced(std::string_view& text) {
    if (text.size() < 3) return std::nullopt;
    const size_t firstLength = CharacterLength(text.substr(1));
    const size_t close = text.size() > 1 + firstLength && text[1 + firstLength] == '}'
                             ? 1 + firstLength
                             : text.find('}', 1 + firstLength);
    if (close == std::string_view::npos) return std::nullopt;
    Braced braced{text.substr(1, close - 1)};
    text.remove_prefix(close + 1);
    if (const size_t blank = braced.name.find(' ', firstLength); blank != std::string_view::npos) {
        braced.times = StringToLong(braced.name.substr(blank + 1));
        braced.name = braced.name.substr(0, blank);
    }
    return braced;
}

// Reads one key, with the modifiers before it, from the front of the text and sends it. The modifiers are gathered
// in a loop rather than by recursion, so that a long run of them cannot exhaust the stack.
int32_t ParseKeySpec(Context& ctx, std::string_view& text, uint32_t held) {
    int modifiers = 0;
    const auto sendKey = [&]() -> int32_t {
        while (!text.empty()) {
            switch (text.front()) {
                case '+': held |= kShift; break;
                case '^': held |= kCtrl; break;
                case '!': held |= kAlt; break;
                case '~':
                    text.remove_prefix(1);
                    SendChord(ctx, VK_RETURN, held, 1);
                    return 0;
                case '{': {
                    const auto braced = ReadBraced(text);
                    if (!braced) return -1;
                    if (braced->name.size() == CharacterLength(braced->name)) {
                        TypeCharacter(ctx, braced->name, held, braced->times);
                        return 0;
                    }
                    if (const auto modifier = HeldModifier(braced->name)) {
                        held |= *modifier;
                        ++modifiers;
                        continue;
                    }
                    const auto code = KeystrokeCode(braced->name);
                    if (!code) return -1;
                    SendChord(ctx, *code, held, braced->times);
                    return 0;
                }
                default: {
                    const size_t length = CharacterLength(text);
                    TypeCharacter(ctx, text.substr(0, length), held, 1);
                    text.remove_prefix(length);
                    return 0;
                }
            }
            text.remove_prefix(1);
            ++modifiers;
        }
        return 0;
    };
    const int32_t result = sendKey();
    // Messages are pumped twice for each modifier, once the key that it held has gone.
    if (!Quiet(ctx)) {
        for (int i = 0; i < modifiers; ++i) PumpTwice(ctx);
    }
    return result;
}

std::string TitleOf(HWND window) {
    char title[81] = "";
    GetWindowTextA(window, title, sizeof title);
    return title;
}

// Caps Lock goes off for every text, Num Lock too for a console, and both come back afterwards.
class LockKeysOff : Pinned {
public:
    explicit LockKeysOff(Context& ctx) : ctx_(ctx) {
        if (IsDosWindow(GetForegroundWindow())) numLock_ = KeyToggleSet(ctx, true, VK_NUMLOCK, 0);
        capsLock_ = KeyToggleSet(ctx, true, VK_CAPITAL, 0);
    }
    ~LockKeysOff() {
        if (capsLock_) KeyToggleSet(ctx_, true, VK_CAPITAL, 1);
        if (numLock_) KeyToggleSet(ctx_, true, VK_NUMLOCK, 1);
    }

private:
    Context& ctx_;
    int32_t capsLock_ = 0;
    int32_t numLock_ = 0;
};

int32_t SendKeys(Context& ctx, std::string_view text, int32_t delay) {
    std::optional<UserInputAllowed> lifted;
    if (g_system.osWin98OrMe) lifted.emplace(ctx);
    InputState& input = *ctx.input;
    int32_t result = 0;
    {
        const LockKeysOff locks(ctx);
        while (!text.empty() && result != -1 && !ctx.run.abortFlag) {
            if (ctx.options.waitForIdleKeys || ctx.options.consoleKeyMode) TrackKeyWindow(ctx, GetForegroundWindow());
            if (input.idleWaitActive) WaitForInputIdleLoop(ctx, GetForegroundWindow());
            if (!input.consoleKeysActive) PumpTwice(ctx);
            result = ParseKeySpec(ctx, text, 0);
            if (!input.consoleKeysActive) {
                PumpTwice(ctx);
                if (delay != 0) WaitPumping(ctx, delay);
            }
        }
        if (input.consoleKeysActive) PumpTwice(ctx);
    }
    return result;
}

// The delay argument in milliseconds, or the IntControl setting without one.
std::optional<int32_t> KeyDelay(Call& call, int argument) {
    if (!call.Has(argument)) return call.ctx.options.keyDelay;
    const double seconds = call.Float(argument);
    if (seconds < 0 || seconds > 86400) return call.Fail(Error::TimeBadValue), std::nullopt;
    return static_cast<int32_t>(seconds * 1000);
}

bool SendKey(Call& call) {
    const auto delay = KeyDelay(call, 2);
    if (!delay) return false;
    return call.Return(SendKeys(call.ctx, call.Str(1), *delay));
}

bool SendKeysTo(Call& call) {
    const auto delay = KeyDelay(call, 3);
    if (!delay) return false;
    if (!ActivateWindow(call.ctx, call.Str(1))) return false;  // always with its error
    return call.Return(SendKeys(call.ctx, call.Str(2), *delay));
}

bool SendKeysChild(Call& call) {
    const auto delay = KeyDelay(call, 4);
    if (!delay) return false;
    if (!ActivateChildWindow(call.ctx, call.Str(1), call.Str(2))) return !call.ctx.Failed() && call.Return(0);
    return call.Return(SendKeys(call.ctx, call.Str(3), *delay));
}

bool KeyToggleGet(Call& call) { return call.Return(KeyToggleSet(call.ctx, false, call.Int(1), 0)); }
bool KeyToggleSetBuiltin(Call& call) { return call.Return(KeyToggleSet(call.ctx, true, call.Int(1), call.Int(2))); }

bool Down(SHORT state) { return (state & 0x8000) != 0; }

// The right mouse button counts as Shift and the middle one as Ctrl.
bool IsKeyDown(Call& call) {
    const int physicalRight = GetSystemMetrics(SM_SWAPBUTTON) ? VK_LBUTTON : VK_RBUTTON;
    const bool shift = Down(GetAsyncKeyState(physicalRight)) || Down(GetAsyncKeyState(VK_SHIFT)) ||
                       Down(GetKeyState(VK_SHIFT)) || Down(GetKeyState(VK_RBUTTON));
    const bool ctrl = Down(GetAsyncKeyState(VK_CONTROL)) || Down(GetAsyncKeyState(VK_MBUTTON)) ||
                      Down(GetKeyState(VK_CONTROL)) || Down(GetKeyState(VK_MBUTTON));
    switch (call.Int(1)) {
        case 0: return call.Return(shift && ctrl);
        case 1: return call.Return(ctrl);
        case 2: return call.Return(shift);
        case 3: return call.Return(shift || ctrl);
        default: return call.Return(0);
    }
}

}  // namespace

int32_t KeyToggleSet(Context&, bool set, int32_t code, int32_t state) {
    if (code < 0 || code > 0xFF) return 0;
    // A thread's copy of the key state follows the keys that it reads itself. Keys that went to a window of another
    // thread (our own Caps Lock press among them) reach the copy when the thread asks GetKeyState; read without it, a
    // press made a moment ago would not be seen, and the lock key put back would be pressed once too few.
    GetKeyState(code);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const int32_t before = keys[code] & 1;
    if (set && before != state) {
        const auto key = static_cast<BYTE>(code);
        const auto scan = static_cast<BYTE>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
        keybd_event(key, scan, KEYEVENTF_EXTENDEDKEY, 0);
        keybd_event(key, scan, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
        if (g_system.os9xFamily) {
            keys[code] = static_cast<BYTE>((keys[code] & ~1) | (state & 1));
            SetKeyboardState(keys);
        }
    }
    return before;
}

void WaitForInputIdleLoop(Context& ctx, HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (!processId) return;
    // WaitForInputIdle needs SYNCHRONIZE as well on some systems.
    while (!ctx.run.abortFlag) {
        const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, processId);
        if (!process) return;
        const DWORD waited = WaitForInputIdle(process, 100);
        CloseHandle(process);
        if (waited != WAIT_TIMEOUT) return;
        PumpMessages(ctx);
        CheckBreak(ctx);
    }
}

void TrackKeyWindow(Context& ctx, HWND foreground) {
    InputState& input = *ctx.input;
    std::string title = foreground ? TitleOf(foreground) : std::string();
    if (foreground == input.lastKeyWindow && title == input.lastKeyWindowTitle) return;
    input.lastKeyWindow = foreground;
    input.lastKeyWindowTitle = std::move(title);
    input.consoleKeysActive = input.idleWaitActive = false;
    if (!foreground) return;
    if (IsDosWindow(foreground)) {
        input.consoleKeysActive = ctx.options.consoleKeyMode;
    } else if (ctx.options.waitForIdleKeys) {
        const std::string program = GetWindowExeName(ctx, foreground);
        input.idleWaitActive = !program.empty() && program != "(16-bit application)";
    }
}

extern const BuiltinTable kSendKeyBuiltins = {
    {Keyword::SendKey, SendKey},
    {Keyword::SendKeysTo, SendKeysTo},
    {Keyword::SendKeysChild, SendKeysChild},
    {Keyword::KeyToggleGet, KeyToggleGet},
    {Keyword::KeyToggleSet, KeyToggleSetBuiltin},
    {Keyword::IsKeyDown, IsKeyDown},
};

}  // namespace tav
