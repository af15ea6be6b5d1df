// Moving, sizing and measuring windows in screen units, and reading and changing their placement.
#include "builtins/system/window_placement.h"

#include "base/number_text.h"
#include "builtins/system/window_search.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"

namespace tav {
namespace {

constexpr int32_t kUnits = 1000;
constexpr int32_t kMissingNumber = 27981;  // what WinPlaceSet reads for a number that was not given
constexpr int kPlacementPumps = 50;

// The unit arithmetic keeps its results to 16 bits.
int32_t Short(int64_t value) { return static_cast<int16_t>(value); }
int32_t ToPixels(int32_t units, int32_t size) { return Short(int64_t{size} * units / kUnits); }
int32_t ToUnits(int32_t pixels, int32_t size) { return size ? Short(int64_t{pixels} * kUnits / size) : 0; }

ScreenMetrics PrimaryScreen() {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), GetSystemMetrics(SM_CXMIN),
            GetSystemMetrics(SM_CYMIN)};
}

SIZE SizeOf(const RECT& rect) { return {rect.right - rect.left, rect.bottom - rect.top}; }

// A window that is iconic, zoomed or hidden is given its normal size first.
void RestoreForPlacing(Context& ctx, HWND window) {
    if (!IsIconic(window) && !IsZoomed(window) && IsWindowVisible(window)) return;
    if (window == ctx.host.mainWindow) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
    } else if (!IsWindowVisible(window)) {
        ShowWindow(window, SW_SHOW);
    } else {
        PostSystemCommand(ctx, window, SC_RESTORE);
    }
    for (int i = 0; i < 4; ++i) PumpMessages(ctx);
}

template <class Char>
bool WinPlace(Call& call) {
    return PlaceWindow<Char>(call.ctx, call.Int(1), call.Int(2), call.Int(3), call.Int(4), call.Text<Char>(5),
                             nullptr) &&
           call.Return(1);
}

template <class Char>
bool WinPlaceChild(Call& call) {
    Context& ctx = call.ctx;
    HWND parent = nullptr;
    const HWND child = FindChildWindow<Char>(ctx, call.Text<Char>(5), call.Text<Char>(6), 0, &parent);
    if (!parent) return call.Fail(Error::WinPlaceChildNoParent);
    if (!child) return call.Fail(Error::WinPlaceChildNoChild);
    RECT client{}, current{};
    GetClientRect(parent, &client);
    GetWindowRect(child, &current);
    const int32_t width = client.right, height = client.bottom;
    const int32_t left = MulDiv(call.Int(1), width, kUnits);
    const int32_t top = MulDiv(call.Int(2), height, kUnits);
    const int32_t x2 = call.Int(3), y2 = call.Int(4);
    const int32_t childWidth = x2 == kNoResize ? SizeOf(current).cx : MulDiv(x2, width, kUnits) - left;
    const int32_t childHeight = y2 == kNoResize ? SizeOf(current).cy : MulDiv(y2, height, kUnits) - top;
    MoveWindow(child, left, top, childWidth, childHeight, TRUE);
    return call.Return(1);
}

// The text goes with the integer 1.
bool ReturnPosition(Call& call, const std::optional<std::string>& text) {
    if (!text || !call.Return(View(*text))) return false;
    call.result.integer = 1;
    return true;
}

template <class Char>
bool WinPosition(Call& call) {
    return ReturnPosition(call, WindowPosition<Char>(call.ctx, call.Text<Char>(1), nullptr));
}

template <class Char>
bool WinPositionChild(Call& call) {
    HWND parent = nullptr;
    const HWND child = FindChildWindow<Char>(call.ctx, call.Text<Char>(1), call.Text<Char>(2), 0, &parent);
    if (!parent) return call.Fail(Error::WinPositionChildNoParent);
    if (!child) return call.Fail(Error::WinPositionChildNoChild);
    RECT client{}, rect{};
    GetClientRect(parent, &client);
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    const auto scale = [](LONG value, LONG size) { return static_cast<long>(MulDiv(value, kUnits, size)); };
    return ReturnPosition(call,
                          Format("%ld,%ld,%ld,%ld", scale(rect.left, client.right), scale(rect.top, client.bottom),
                                 scale(rect.right, client.right), scale(rect.bottom, client.bottom)));
}

// ---- WinPlaceGet and WinPlaceSet

enum PlacementKind : int32_t { kIcon = 1, kNormal = 2, kZoomed = 3 };

std::string PlacementText(const WINDOWPLACEMENT& placement, int32_t kind, int32_t cx, int32_t cy) {
    const auto point = [&](POINT p) { return Format("%d %d", ToUnits(p.x, cx), ToUnits(p.y, cy)); };
    if (kind == kIcon) return point(placement.ptMinPosition);
    if (kind == kZoomed) return point(placement.ptMaxPosition);
    const RECT& r = placement.rcNormalPosition;
    return Format("%d %d %d %d", ToUnits(r.left, cx), ToUnits(r.top, cy), ToUnits(r.right, cx), ToUnits(r.bottom, cy));
}

// Four numbers separated by blanks; one that was not given reads as kMissingNumber.
std::array<int32_t, 4> ReadFourNumbers(CStr text) {
    std::string rest(Truncate(text, kTitleBufferSize - 1));
    rest += " 27981 27981 27981 27981";
    std::array<int32_t, 4> numbers{};
    for (int32_t& number : numbers) {
        number = StringToLong(rest);
        size_t at = rest.find_first_not_of(' ');
        for (; at < rest.size() && rest[at] != ' '; ++at) rest[at] = ' ';
    }
    return numbers;
}

bool ChangePlacement(Call& call, WINDOWPLACEMENT& placement, int32_t kind, int32_t cx, int32_t cy, HWND window) {
    const auto numbers = ReadFourNumbers(call.Str(3));
    const auto given = std::ranges::count_if(numbers, [](int32_t n) { return n != kMissingNumber; });
    if (given != (kind == kNormal ? 4 : 2)) return call.Fail(Error::WinPlaceSetBadCount);
    const auto x = [&](int i) { return ToPixels(numbers[i], cx); };
    const auto y = [&](int i) { return ToPixels(numbers[i], cy); };
    placement.flags = 0;
    if (kind == kIcon) {
        placement.ptMinPosition = {x(0), y(1)};
        placement.flags = WPF_SETMINPOSITION;
    } else if (kind == kZoomed) {
        placement.ptMaxPosition = {x(0), y(1)};
    } else {
        placement.rcNormalPosition = {x(0), y(1), x(2), y(3)};
    }
    return SetWindowPlacement(window, &placement) || call.Fail(Error::WinPlaceGetSetFailed);
}

template <class Char, bool set>
bool WinPlaceGetSet(Call& call) {
    Context& ctx = call.ctx;
    const int32_t cx = Short(GetSystemMetrics(SM_CXSCREEN));
    const int32_t cy = Short(GetSystemMetrics(SM_CYSCREEN));
    const uint16_t kind = static_cast<uint16_t>(call.Int(1));
    if (kind == 0 || kind > kZoomed) return call.Fail(Error::WinPlaceGetSetBadSize);
    const HWND window = FindWindowByTitle<Char>(ctx, call.Text<Char>(2), ctx.options.windowRetryCount);
    if (!window) return call.Fail(Error::WinPlaceGetSetNotFound);
    for (int i = 0; i < kPlacementPumps; ++i) PumpMessages(ctx);
    WINDOWPLACEMENT placement{.length = sizeof placement};
    if (!GetWindowPlacement(window, &placement)) return call.Fail(Error::WinPlaceGetSetFailed);
    const std::string before = PlacementText(placement, kind, cx, cy);
    if (set && !ChangePlacement(call, placement, kind, cx, cy, window)) return false;
    return call.Return(View(before));
}

template <class Char>
bool WinPlaceGet(Call& call) {
    return WinPlaceGetSet<Char, false>(call);
}

template <class Char>
bool WinPlaceSet(Call& call) {
    return WinPlaceGetSet<Char, true>(call);
}

}  // namespace

PixelPlacement PlaceOnOneMonitor(const ScreenMetrics& screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 SIZE current, int32_t defaultBottom) {
    const auto limit = [](int32_t value) { return std::clamp(value, -kUnits, 2 * kUnits); };
    const int32_t cx = screen.width, cy = screen.height, minW = screen.minWidth, minH = screen.minHeight;
    PixelPlacement p{};
    p.x = std::min(ToPixels(limit(x1), cx), cx - minW);
    p.y = std::min(ToPixels(limit(y1), cy), cy - minH);
    if (x2 == kNoResize) {
        p.width = current.cx;
    } else {
        p.width = std::max(minW, std::min(cx, std::max(minW, ToPixels(limit(x2), cx)) - p.x));
    }
    if (y2 == kNoResize) {
        p.height = current.cy;
    } else if (y2 == kAboveIcons) {
        p.height = defaultBottom - p.y;
    } else {
        p.height = std::max(minH, std::min(cy, std::max(minH, ToPixels(limit(y2), cy)) - p.y));
    }
    p.y = std::max(p.y, minH - p.height);
    p.x = std::max(p.x, minW - p.width);
    return p;
}

PixelPlacement PlaceAcrossMonitors(const ScreenMetrics& screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                   SIZE current, int32_t defaultBottom) {
    PixelPlacement p{};
    p.x = MulDiv(x1, screen.width, kUnits);
    p.y = MulDiv(y1, screen.height, kUnits);
    p.width = x2 == kNoResize ? current.cx : MulDiv(x2, screen.width, kUnits) - p.x;
    p.height = y2 == kNoResize     ? current.cy
               : y2 == kAboveIcons ? defaultBottom - p.y
                                   : MulDiv(y2, screen.height, kUnits) - p.y;
    return p;
}

template <class Char>
bool PlaceWindow(Context& ctx, int32_t x1, int32_t y1, int32_t x2, int32_t y2, CText<Char> title, HWND window) {
    const bool byTitle = window == nullptr;
    if (byTitle) window = FindWindowByTitle<Char>(ctx, title, ctx.options.windowRetryCount);
    if (!window) return ctx.Fail(Error::WinPlaceNotFound);
    RECT rect{};
    GetWindowRect(window, &rect);
    const bool oneMonitor = GetSystemMetrics(SM_CMONITORS) < 2;
    const PixelPlacement p = (oneMonitor ? PlaceOnOneMonitor : PlaceAcrossMonitors)(
        PrimaryScreen(), x1, y1, x2, y2, SizeOf(rect), ctx.host.defaultWindowBottom);
    RestoreForPlacing(ctx, window);
    SetWindowPos(window, nullptr, p.x, p.y, p.width, p.height, SWP_NOZORDER | (byTitle ? SWP_NOACTIVATE : 0));
    return true;
}

template <class Char>
std::optional<std::string> WindowPosition(Context& ctx, CText<Char> title, HWND window) {
    if (!window) window = FindWindowByTitle<Char>(ctx, title, ctx.options.windowRetryCount);
    if (!window) {
        ctx.Fail(Error::WinPositionNotFound);
        return std::nullopt;
    }
    RECT r{};
    GetWindowRect(window, &r);
    const int32_t cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    return Format("%d,%d,%d,%d", ToUnits(r.left, cx), ToUnits(r.top, cy), ToUnits(r.right, cx), ToUnits(r.bottom, cy));
}

template bool PlaceWindow<char>(Context&, int32_t, int32_t, int32_t, int32_t, CStr, HWND);
template bool PlaceWindow<wchar_t>(Context&, int32_t, int32_t, int32_t, int32_t, CWStr, HWND);
template std::optional<std::string> WindowPosition<char>(Context&, CStr, HWND);
template std::optional<std::string> WindowPosition<wchar_t>(Context&, CWStr, HWND);

extern const BuiltinTable kWindowPlacementBuiltins = {
    {Keyword::WinPlace, TAV_SYSTEM_TWINS(WinPlace)},
    {Keyword::WinPlaceChild, TAV_SYSTEM_TWINS(WinPlaceChild)},
    {Keyword::WinPlaceGet, TAV_SYSTEM_TWINS(WinPlaceGet)},
    {Keyword::WinPlaceSet, TAV_SYSTEM_TWINS(WinPlaceSet)},
    {Keyword::WinPosition, TAV_SYSTEM_TWINS(WinPosition)},
    {Keyword::WinPositionChild, TAV_SYSTEM_TWINS(WinPositionChild)},
};

}  // namespace tav
