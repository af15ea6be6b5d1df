#include "builtins/system/window_lookup.h"

#include "base/number_text.h"
#include "engine/message_pump.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr std::string_view kWinIdMark = "#WIN$ID#";

std::string WindowTitle(HWND window) {
    const int length = GetWindowTextLengthA(window);
    std::string title(std::max(length, 0) + 1, '\0');
    title.resize(GetWindowTextA(window, title.data(), static_cast<int>(title.size())));
    return title;
}

struct Search {
    std::string_view pattern;
    bool topLevel;
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
    Search& search = *reinterpret_cast<Search*>(parameter);
    const std::string title = WindowTitle(window);
    if (title.empty() || (search.topLevel && title == "WinOldAp")) return TRUE;
    if (!MatchTitle(title, search.pattern)) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

bool IsWinId(std::string_view text) { return text.size() == 16 && text.starts_with(kWinIdMark); }

HWND ParseWinId(std::string_view text) { return IntToPointer<HWND>(ParseRadix(text.substr(kWinIdMark.size()), 16)); }

// Titles compare exactly, as the system compares them; only the tildes make a pattern loose.
bool MatchTitle(std::string_view title, std::string_view pattern) {
    const auto equal = [](std::string_view a, std::string_view b) {
        return CompareStringA(LOCALE_USER_DEFAULT, 0, a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size())) == CSTR_EQUAL;
    };
    if (pattern.size() >= 2 && pattern.front() == '~') {
        std::string_view part = pattern.substr(1);
        const bool atEnd = part.ends_with('~');
        if (atEnd) part.remove_suffix(1);
        if (!atEnd) return title.find(part) != std::string_view::npos;
        return title.size() >= part.size() && title.ends_with(part);
    }
    if (pattern.size() >= 2 && pattern.back() == '~') return equal(title, pattern.substr(0, pattern.size() - 1));
    return title.size() >= pattern.size() && equal(title.substr(0, pattern.size()), pattern);
}

HWND EnumerateForTitle(std::string_view pattern, HWND parent) {
    Search search{pattern, parent == nullptr};
    if (parent) {
        EnumChildWindows(parent, MatchWindow, reinterpret_cast<LPARAM>(&search));
    } else {
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

HWND FindWindowByTitle(Context& ctx, std::string_view text, int32_t retries) {
    if (text.empty()) return ctx.host.mainWindow;
    if (IsWinId(text)) {
        const HWND window = ParseWinId(text);
        return IsWindow(window) ? window : nullptr;
    }
    for (int32_t tries = 0; tries <= retries; ++tries) {
        if (const HWND window = EnumerateForTitle(text)) return window;
        if (tries < retries) WaitPumping(ctx, 1000);
        if (ctx.run.abortFlag) return nullptr;
    }
    return nullptr;
}

HWND FindChildWindow(Context& ctx, std::string_view parentText, std::string_view childText, int32_t retries,
                     HWND* parentOut) {
    const HWND parent = FindWindowByTitle(ctx, parentText, retries);
    if (parentOut) *parentOut = parent;
    if (!parent) return nullptr;
    if (IsWinId(childText)) {
        const HWND child = ParseWinId(childText);
        return IsWindow(child) && IsChild(parent, child) ? child : nullptr;
    }
    return EnumerateForTitle(childText, parent);
}

void ActivateWindowOrPopup(Context& ctx, HWND window) {
    HWND target = window;
    if (IsWindowEnabled(window)) {
        SetForegroundWindow(window);
        SetFocus(GetTopWindow(window));
        WaitPumping(ctx, 50);
        if (IsIconic(window)) {
            if (PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0) && ctx.options.windowActionPause) {
                WaitPumping(ctx, ctx.options.windowActionPause);
            }
            return;
        }
    } else {
        HWND popup = GetWindow(window, GW_HWNDFIRST);
        for (; popup; popup = GetWindow(popup, GW_HWNDNEXT)) {
            if (!IsWindowEnabled(popup) || !IsWindowVisible(popup)) continue;
            HWND above = GetParent(popup);
            while (above && above != window) above = GetParent(above);
            if (above) break;
        }
        if (!popup) return;
        SetForegroundWindow(window);
        WaitPumping(ctx, 25);
        SetForegroundWindow(GetTopWindow(popup));
        WaitPumping(ctx, 50);
        target = popup;
    }
    if (ctx.options.foregroundMethodOther != 0) ForceForeground(ctx, target, true);
}

int32_t WinActivate(Context& ctx, std::string_view title) {
    const HWND window = FindWindowByTitle(ctx, title, ctx.options.windowRetryCount);
    if (!window) return ctx.Fail(Error::WinActivateNotFound);
    ActivateWindowOrPopup(ctx, window);
    return 1;
}

int32_t WinActivChild(Context& ctx, std::string_view parentTitle, std::string_view childTitle) {
    HWND parent = nullptr;
    const HWND child = FindChildWindow(ctx, parentTitle, childTitle, ctx.options.windowRetryCount, &parent);
    if (!parent) return ctx.Fail(Error::WinActivateNotFound);
    if (!child) return ctx.Fail(Error::ActivateChildNotFound);
    if (!IsWindowEnabled(child)) return 0;
    ActivateWindowOrPopup(ctx, parent);
    SendMessageA(child, WM_CHILDACTIVATE, 0, 0);
    if (const HWND above = GetParent(child)) SendMessageA(above, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
    SendMessageA(child, WM_CHILDACTIVATE, 0, 0);
    return 1;
}

}  // namespace tav
