// MousePlay: moves the cursor smoothly to a point of a window over a given time, with buttons held for a drag, and
// clicks or double-clicks at the end.
#include "base/text.h"
#include "builtins/system/mouse.h"
#include "builtins/system/window_search.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"

namespace tav {
namespace {

enum PlayFlag : int32_t {
    kCtrl = 1,
    kShift = 2,
    kHoldLeft = 4,
    kHoldRight = 8,
    kHoldMiddle = 0x10,
    kClickLeft = 0x20,
    kDoubleLeft = 0x40,
    kClickMiddle = 0x80,
    kDoubleMiddle = 0x100,
    kClickRight = 0x200,
    kDoubleRight = 0x400,
    kSingleClicks = kClickLeft | kClickMiddle | kClickRight,
    kDoubleClicks = kDoubleLeft | kDoubleMiddle | kDoubleRight,
};

constexpr int32_t kModifierReserve = 100;  // ms of the time that go to pressing and releasing Ctrl and Shift
constexpr double kStepsPerMillisecond = 0.024;
constexpr int kRetryPause = 100;

struct Buttons {
    DWORD down = 0;
    DWORD up = 0;
};

Buttons ButtonsOf(int32_t flags, int32_t left, int32_t middle, int32_t right) {
    Buttons buttons;
    if (flags & left) buttons.down |= MOUSEEVENTF_LEFTDOWN, buttons.up |= MOUSEEVENTF_LEFTUP;
    if (flags & middle) buttons.down |= MOUSEEVENTF_MIDDLEDOWN, buttons.up |= MOUSEEVENTF_MIDDLEUP;
    if (flags & right) buttons.down |= MOUSEEVENTF_RIGHTDOWN, buttons.up |= MOUSEEVENTF_RIGHTUP;
    return buttons;
}

void Press(DWORD buttons) {
    if (buttons) SendMouseInput(0, 0, 0, buttons);
}

// Two decimal numbers, each with an optional sign, apart by blanks, tabs or bars.
std::optional<POINT> ParseCoordinates(std::string_view text) {
    const auto number = [&](std::string_view& rest) -> std::optional<LONG> {
        size_t i = rest.starts_with('+') || rest.starts_with('-') ? 1 : 0;
        const size_t digits = i;
        while (i < rest.size() && IsDigit(rest[i])) ++i;
        if (i == digits) return std::nullopt;
        const LONG value = StringToLong(rest.substr(0, i));
        rest.remove_prefix(i);
        return value;
    };
    const auto separators = [](std::string_view& rest) {
        const size_t end = std::min(rest.find_first_not_of(" \t|"), rest.size());
        rest.remove_prefix(end);
        return end;
    };
    const auto x = number(text);
    if (!x || separators(text) == 0) return std::nullopt;
    const auto y = number(text);
    if (!y || !text.empty()) return std::nullopt;
    return POINT{*x, *y};
}

std::optional<RECT> WindowRect(HWND window) {
    RECT frame{};
    if (!GetWindowRect(window, &frame)) return std::nullopt;
    return frame;
}

RECT WorkArea() {
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

std::optional<MONITORINFO> NearestMonitor(const RECT& place) {
    MONITORINFO info{sizeof info};
    const POINT corner{place.left, place.top};
    if (!GetMonitorInfoA(MonitorFromPoint(corner, MONITOR_DEFAULTTONEAREST), &info)) return std::nullopt;
    return info;
}

// Where the window's top-left corner is, or will be once it is restored.
std::optional<POINT> GetWindowOrigin(HWND child, HWND parent) {
    if (parent == GetDesktopWindow()) {
        const auto frame = WindowRect(parent);
        if (!frame) return std::nullopt;
        return POINT{frame->left, frame->top};
    }
    WINDOWPLACEMENT placement{sizeof placement};
    if (!GetWindowPlacement(parent, &placement)) return std::nullopt;
    const RECT& normal = placement.rcNormalPosition;
    if (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED)) {
        const RECT area = WorkArea();
        POINT corner{(area.right - area.left - GetSystemMetrics(SM_CXMAXIMIZED)) / 2,
                     (area.bottom - area.top - GetSystemMetrics(SM_CYMAXIMIZED)) / 2};
        if (const auto monitor = NearestMonitor(normal)) {
            corner.x += monitor->rcWork.left;
            corner.y += monitor->rcWork.top;
        }
        return corner;
    }
    if (placement.showCmd == SW_SHOWMAXIMIZED || child) {
        const auto frame = WindowRect(child ? child : parent);
        if (!frame) return std::nullopt;
        return POINT{frame->left, frame->top};
    }
    POINT corner{normal.left, normal.top};
    const bool topLevelTool = !GetParent(parent) && (GetWindowLongA(parent, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    if (!topLevelTool) {
        const auto monitor = NearestMonitor(normal);
        const RECT area = monitor && (monitor->dwFlags & MONITORINFOF_PRIMARY) ? monitor->rcWork : WorkArea();
        corner.x += area.left;
        corner.y += area.top;
    }
    return corner;
}

// The origin that the coordinates count from; nothing with the error, or after Ctrl+Break.
std::optional<POINT> ResolveMousePlayWindow(Context& ctx, CStr parentTitle, CStr childTitle) {
    if (parentTitle.empty()) {
        if (!childTitle.empty()) return ctx.Fail(Error::MouseChildWithoutParent), std::nullopt;
        return GetWindowOrigin(nullptr, GetDesktopWindow());
    }
    HWND parent = nullptr;
    HWND child = nullptr;
    const int32_t tries = std::max(ctx.options.windowRetryCount, 0) * 10;
    for (int32_t attempt = 0; attempt <= tries; ++attempt) {
        if (attempt > 0) {
            WaitPumping(ctx, kRetryPause);
            if (ctx.run.abortFlag) return std::nullopt;
        }
        parent = FindWindowOnce<char>(ctx, parentTitle);
        if (!parent) continue;
        if (childTitle.empty()) break;
        child = IsWinId<char>(childTitle) ? ParseWinId<char>(childTitle, false)
                                          : FindChildByPattern<char>(ctx, parent, childTitle);
        if (child) break;
    }
    if (!parent) return ctx.Fail(Error::MouseParentNotFound), std::nullopt;
    if (!childTitle.empty() && !child) return ctx.Fail(Error::MouseChildNotFound), std::nullopt;
    return GetWindowOrigin(child, parent).value_or(POINT{0, 0});
}

struct Range {
    int64_t low, high;
};

int64_t Clamp(int64_t value, Range range) { return std::clamp(value, range.low, range.high); }

bool MoveMouseSmooth(Context& ctx, POINT units, CStr parent, CStr child, int32_t flags, int32_t milliseconds) {
    const auto start = GetMouseWindowInfo();
    if (!start) return ctx.Fail(Error::MouseWindowUnknown);
    const Buttons held = ButtonsOf(flags, kHoldLeft, kHoldMiddle, kHoldRight);
    const auto origin = ResolveMousePlayWindow(ctx, parent, child);
    if (!origin) return false;
    const SIZE screen = ScreenSize();
    const int64_t targetX = AbsoluteMouseCoordinate(origin->x, units.x, screen.cx);
    const int64_t targetY = AbsoluteMouseCoordinate(origin->y, units.y, screen.cy);
    Range rangeX{0, 65535};
    Range rangeY{0, 65535};
    if (g_system.osWin2000OrLater) {
        rangeX.low = MulDiv(GetSystemMetrics(SM_XVIRTUALSCREEN), 65535, screen.cx);
        rangeX.high = rangeX.low + MulDiv(GetSystemMetrics(SM_CXVIRTUALSCREEN), 65535, screen.cx);
        rangeY.low = MulDiv(GetSystemMetrics(SM_YVIRTUALSCREEN), 65535, screen.cy);
        rangeY.high = rangeY.low + MulDiv(GetSystemMetrics(SM_CYVIRTUALSCREEN), 65535, screen.cy);
    }
    double x = MulDiv(start->cursor.x, 65535, screen.cx);
    double y = MulDiv(start->cursor.y, 65535, screen.cy);
    const int steps = std::max(2, static_cast<int>(milliseconds * kStepsPerMillisecond));
    const double stepX = (targetX - x) / steps;
    const double stepY = (targetY - y) / steps;
    int32_t pause = milliseconds / steps;
    if (g_system.osWin95First) pause = std::max(pause, 1);
    const auto moveTo = [](int64_t toX, int64_t toY) {
        SendMouseInput(static_cast<LONG>(toX), static_cast<LONG>(toY), 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
    };
    Press(held.down);
    for (int step = 1; step < steps; ++step) {
        x += stepX;
        y += stepY;
        moveTo(Clamp(static_cast<int64_t>(x), rangeX), Clamp(static_cast<int64_t>(y), rangeY));
        PumpMessagesQuick(ctx);
        CheckBreak(ctx);
        if (ctx.run.abortFlag) {
            Press(held.up);  // a drag that is given up leaves no button down
            return false;
        }
        if (pause > 0) Sleep(pause);
    }
    moveTo(Clamp(targetX, rangeX), Clamp(targetY, rangeY));
    if (pause > 0) Sleep(pause);
    Press(held.up);
    return true;
}

bool MousePlayButtons(Context& ctx, int32_t flags, int32_t wait) {
    const Buttons clicked =
        ButtonsOf(flags, kHoldLeft | kClickLeft, kHoldMiddle | kClickMiddle, kHoldRight | kClickRight);
    if (!GetMouseWindowInfo()) return ctx.Fail(Error::MouseWindowUnknown);
    if (wait) WaitPumping(ctx, wait);
    Press(clicked.down);
    if (ctx.options.mouseClickDelay) Sleep(ctx.options.mouseClickDelay);
    const Buttons doubled = ButtonsOf(flags, kDoubleLeft, kDoubleMiddle, kDoubleRight);
    for (int i = 0; i < 2 && doubled.down; ++i) {
        Press(doubled.down);
        Press(doubled.up);
    }
    Press(clicked.up);
    return true;
}

// With swapped buttons the physical left button is the right one.
int32_t Swapped(int32_t flags) {
    const auto exchange = [&](int32_t a, int32_t b) {
        const bool hasA = flags & a;
        const bool hasB = flags & b;
        flags &= ~(a | b);
        if (hasA) flags |= b;
        if (hasB) flags |= a;
    };
    exchange(kHoldLeft, kHoldRight);
    exchange(kClickLeft, kClickRight);
    exchange(kDoubleLeft, kDoubleRight);
    return flags;
}

bool PlayMouse(Context& ctx, std::optional<POINT> coordinates, CStr parent, CStr child, int32_t flags,
               int32_t milliseconds) {
    if (GetSystemMetrics(SM_SWAPBUTTON)) flags = Swapped(flags);
    const bool modifiers = flags & (kCtrl | kShift);
    if (modifiers) milliseconds = milliseconds <= kModifierReserve ? 0 : milliseconds - kModifierReserve;
    if ((flags & kSingleClicks) && ctx.options.mouseClickDelay) {
        milliseconds = std::max(milliseconds - ctx.options.mouseClickDelay, 0);
    }
    if (flags & kCtrl) keybd_event(VK_CONTROL, 0, 0, 0);
    if (flags & kShift) keybd_event(VK_SHIFT, 0, 0, 0);
    const bool clicks = flags & (kSingleClicks | kDoubleClicks);
    bool done = true;
    if (coordinates) {
        done = MoveMouseSmooth(ctx, *coordinates, parent, child, flags, milliseconds);
        if (done && clicks) done = MousePlayButtons(ctx, flags, 0);
    } else if (clicks) {
        done = MousePlayButtons(ctx, flags, milliseconds);
    }
    if (modifiers) {
        WaitPumping(ctx, kModifierReserve);
        if (flags & kShift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
        if (flags & kCtrl) keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    }
    return done;
}

bool MousePlay(Call& call) {
    Context& ctx = call.ctx;
    const std::string_view text = call.Str(1);
    std::optional<POINT> coordinates;
    if (!text.empty()) {
        coordinates = ParseCoordinates(text);
        if (!coordinates) return call.Fail(Error::MousePlayBadCoordinates);
    }
    const double seconds = call.Float(5);
    if (seconds < 0 || seconds > 999999) return call.Fail(Error::MousePlayBadDelay);
    const auto milliseconds = static_cast<int32_t>(seconds * 1000);
    if (PlayMouse(ctx, coordinates, call.Str(2), call.Str(3), call.Int(4), milliseconds)) return call.Return(1);
    if (ctx.Failed()) return false;
    if (ctx.run.abortFlag) return call.Return(0);
    return call.Fail(Error::MousePlayFailed);
}

}  // namespace

extern const BuiltinTable kMousePlayBuiltins = {
    {Keyword::MousePlay, MousePlay},
};

}  // namespace tav
