// Finding windows by title pattern, window id or the empty text, and activating what was found.
#include "builtins/system/window_search.h"

#include "base/number_text.h"
#include "engine/message_pump.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr char kWinIdPrefix[] = "#WIN$ID#";
constexpr size_t kWinIdPrefixLength = 8;
constexpr DWORD kRetryPause = 1000;

// Where `needle` begins in `text` at or after `from`, stepping by whole characters; exact units.
template <class Char>
size_t FindExact(TextView<Char> text, TextView<Char> needle, size_t from) {
    if (needle.empty()) return kNotFound;
    for (size_t i = from; i + needle.size() <= text.size(); i += CharSize(text, i)) {
        if (text.substr(i, needle.size()) == needle) return i;
    }
    return kNotFound;
}

template <class Char>
bool EndsWithOccurrence(TextView<Char> title, TextView<Char> needle) {
    for (size_t at = FindExact(title, needle, 0); at != kNotFound;
         at = FindExact(title, needle, at + CharSize(title, at))) {
        if (at + needle.size() == title.size()) return true;
    }
    return false;
}

template <class Char>
bool IsOldAppTitle(TextView<Char> title) {
    return title == TAV_TEXT("WinOldAp");
}

Context& ContextOf(LPARAM parameter) { return *reinterpret_cast<Context*>(parameter); }

template <class Char>
BOOL CALLBACK FindTopLevel(HWND window, LPARAM parameter) {
    const Text<Char> title = WindowTitle<Char>(window);
    if (title.empty() || IsOldAppTitle<Char>(title)) return TRUE;
    WindowState& state = *ContextOf(parameter).windows;
    if (!MatchTitle<Char>(title, state.Pattern<Char>())) return TRUE;
    state.foundWindow = window;
    return FALSE;
}

template <class Char>
BOOL CALLBACK FindChild(HWND window, LPARAM parameter) {
    const Text<Char> title = WindowTitle<Char>(window);
    if (title.empty()) return TRUE;
    WindowState& state = *ContextOf(parameter).windows;
    if (!MatchTitle<Char>(title, state.Pattern<Char>())) return TRUE;
    state.foundWindow = window;
    return FALSE;
}

BOOL CALLBACK MeetChild(HWND window, LPARAM parameter) {
    WindowState& state = *ContextOf(parameter).windows;
    if (window != state.foundWindow) return TRUE;
    state.foundWindow = nullptr;
    return FALSE;
}

template <class Char>
HWND EnumerateOnce(Context& ctx, TextView<Char> pattern) {
    WindowState& state = *ctx.windows;
    state.foundWindow = nullptr;
    state.Pattern<Char>().assign(pattern);
    EnumWindows(FindTopLevel<Char>, reinterpret_cast<LPARAM>(&ctx));
    return state.foundWindow;
}

HWND TopmostChildOf(HWND window) { return GetTopWindow(window); }

// The enabled, visible window of the disabled window's level that has it among its owners or parents.
HWND PopupOf(HWND window) {
    for (HWND candidate = GetWindow(window, GW_HWNDFIRST); candidate; candidate = GetWindow(candidate, GW_HWNDNEXT)) {
        if (!IsWindowEnabled(candidate) || !IsWindowVisible(candidate)) continue;
        for (HWND up = GetParent(candidate); up; up = GetParent(up)) {
            if (up == window) return candidate;
        }
    }
    return nullptr;
}

}  // namespace

template <class Char>
bool MatchTitle(TextView<Char> title, TextView<Char> pattern) {
    constexpr Char kTilde = '~';
    const size_t b = pattern.size();
    const bool tildeLast = b >= 2 && LastChar(pattern) == kTilde;
    if (b >= 2 && pattern.front() == kTilde) {
        const TextView<Char> needle = pattern.substr(1, b - (tildeLast ? 2 : 1));
        if (!tildeLast) return FindExact(title, needle, 0) != kNotFound;
        return EndsWithOccurrence(title, needle);
    }
    if (tildeLast) pattern.remove_suffix(1);
    if (title.size() < pattern.size()) return false;
    if (!tildeLast) title = title.substr(0, pattern.size());
    return TAV_AW(lstrcmp)(Text<Char>(title).c_str(), Text<Char>(pattern).c_str()) == 0;
}

template <class Char>
Text<Char> WindowTitle(HWND window) {
    Char title[kTitleBufferSize];
    const int length = TAV_AW(GetWindowText)(window, title, kTitleBufferSize);
    return Text<Char>(title, std::max(length, 0));
}

template <class Char>
bool IsWinId(TextView<Char> text) {
    if (text.size() != kWinIdLength) return false;
    for (size_t i = 0; i < kWinIdPrefixLength; ++i) {
        if (text[i] != static_cast<Char>(kWinIdPrefix[i])) return false;
    }
    return true;
}

template <class Char>
HWND ParseWinId(TextView<Char> text, bool check) {
    if (!IsWinId(text)) return nullptr;
    // The wide digits are read as narrow text, as the system's code page makes them.
    const std::string digits = ToWidth<char>(text.substr(kWinIdPrefixLength));
    const HWND window = IntToPointer<HWND>(ParseRadix(digits, 16));
    if (check && !IsWindow(window)) return nullptr;
    return window;
}

template <class Char>
Text<Char> FormatWinId(HWND window) {
    return ToWidth<Char>(Format("%s%08lX", kWinIdPrefix, static_cast<unsigned long>(PointerToInt(window))));
}

template <class Char>
HWND FindWindowByTitle(Context& ctx, CText<Char> text, int32_t retries) {
    if (text.empty()) return ctx.host.mainWindow;
    if (IsWinId<Char>(text)) return ParseWinId<Char>(text, true);
    for (int32_t tries = 0; tries <= retries && retries >= 0; ++tries) {
        if (const HWND found = EnumerateOnce<Char>(ctx, text)) return found;
        if (tries < retries) WaitPumping(ctx, kRetryPause);
        if (ctx.run.abortFlag) return nullptr;
    }
    return nullptr;
}

template <class Char>
HWND FindWindowOnce(Context& ctx, CText<Char> text) {
    if (IsWinId<Char>(text)) return ParseWinId<Char>(text, true);
    return EnumerateOnce<Char>(ctx, text);
}

bool IsBelow(Context& ctx, HWND parent, HWND child) {
    WindowState& state = *ctx.windows;
    state.foundWindow = child;
    EnumChildWindows(parent, MeetChild, reinterpret_cast<LPARAM>(&ctx));
    const bool met = state.foundWindow == nullptr;
    state.foundWindow = nullptr;
    return met;
}

template <class Char>
HWND FindChildByPattern(Context& ctx, HWND parent, CText<Char> pattern) {
    if (IsWinId<Char>(pattern)) {
        const HWND child = ParseWinId<Char>(pattern, true);
        return child && IsBelow(ctx, parent, child) ? child : nullptr;
    }
    WindowState& state = *ctx.windows;
    state.foundWindow = nullptr;
    state.Pattern<Char>().assign(pattern);
    EnumChildWindows(parent, FindChild<Char>, reinterpret_cast<LPARAM>(&ctx));
    return state.foundWindow;
}

template <class Char>
HWND FindChildWindow(Context& ctx, CText<Char> parentText, CText<Char> childText, int32_t retries, HWND* parentOut) {
    const HWND parent = FindWindowByTitle<Char>(ctx, parentText, retries);
    if (parentOut) *parentOut = parent;
    return parent ? FindChildByPattern<Char>(ctx, parent, childText) : nullptr;
}

void PostSystemCommand(Context& ctx, HWND window, WPARAM command) {
    if (PostMessageA(window, WM_SYSCOMMAND, command, 0) && ctx.options.windowActionPause != 0) {
        WaitPumping(ctx, ctx.options.windowActionPause);
    }
}

void ActivateChild(HWND child) {
    SendUnlessHung(child, WM_CHILDACTIVATE, 0, 0);
    if (const HWND frame = GetParent(child)) SendUnlessHung(frame, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
    SendUnlessHung(child, WM_CHILDACTIVATE, 0, 0);
}

void ActivateWindowOrPopup(Context& ctx, HWND window) {
    HWND target = window;
    if (IsWindowEnabled(window)) {
        SetForegroundWindow(window);
        SetFocus(TopmostChildOf(window));
        WaitPumping(ctx, 50);
        if (IsIconic(window)) {
            PostSystemCommand(ctx, window, SC_RESTORE);
            return;
        }
    } else {
        const HWND popup = PopupOf(window);
        if (!popup) return;
        SetForegroundWindow(window);
        WaitPumping(ctx, 25);
        SetForegroundWindow(TopmostChildOf(popup));
        WaitPumping(ctx, 50);
        target = popup;
    }
    if (ctx.options.foregroundMethodOther != 0) ForceForeground(ctx, target, true);
}

#define TAV_WIDTHS(Char)                                                   \
    template bool MatchTitle<Char>(TextView<Char>, TextView<Char>);        \
    template Text<Char> WindowTitle<Char>(HWND);                           \
    template bool IsWinId<Char>(TextView<Char>);                           \
    template HWND ParseWinId<Char>(TextView<Char>, bool);                  \
    template Text<Char> FormatWinId<Char>(HWND);                           \
    template HWND FindWindowByTitle<Char>(Context&, CText<Char>, int32_t); \
    template HWND FindWindowOnce<Char>(Context&, CText<Char>);             \
    template HWND FindChildByPattern<Char>(Context&, HWND, CText<Char>);   \
    template HWND FindChildWindow<Char>(Context&, CText<Char>, CText<Char>, int32_t, HWND*);
TAV_WIDTHS(char)
TAV_WIDTHS(wchar_t)
#undef TAV_WIDTHS

// The enumeration callbacks that hosts and extenders may call, with a context as the parameter.
extern "C" BOOL __stdcall WinEnumFuncx(HWND window, LPARAM ctx) {
    return Guarded(TRUE, [&] { return FindTopLevel<char>(window, ctx); });
}

extern "C" BOOL __stdcall WinEnumDaChild(HWND window, LPARAM ctx) {
    return Guarded(TRUE, [&] { return FindChild<char>(window, ctx); });
}

}  // namespace tav
