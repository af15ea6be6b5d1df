// Arranging the top-level windows of the script's main window's level by a fixed table of layouts.
#include "builtins/system/window_arrange.h"

#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

// Rows in each column for 5 to 12 windows.
struct ColumnSplit {
    int rows[3];
    int columns;
};
constexpr ColumnSplit kColumnSplits[] = {
    {{2, 3, 0}, 2}, {{3, 3, 0}, 2}, {{3, 4, 0}, 2}, {{4, 4, 0}, 2},
    {{3, 3, 3}, 3}, {{3, 3, 4}, 3}, {{3, 4, 4}, 3}, {{4, 4, 4}, 3},
};

// A column bound is kept on a multiple of 8, less the frame.
int32_t ColumnBound(int32_t at, const ArrangeArea& area) { return (at | 7) - area.frameWidth + 1; }

std::vector<RECT> Stack(size_t count, const ArrangeArea& area) {
    const int32_t n = static_cast<int32_t>(count);
    const int32_t steps = n == 1 ? 1 : n - 1;
    const int32_t half = ColumnBound(area.width / 2, area);
    const int32_t hstep = std::min((area.width - half) / steps, area.caption + area.frameWidth);
    const int32_t vstep = std::min((area.height / 2) / steps, area.caption + area.frameHeight);
    std::vector<RECT> rects;
    for (int32_t u = 0; u < n; ++u) {
        rects.push_back({ColumnBound(hstep * u, area), vstep * (n - 1 - u), area.width - (n - 1 - u) * hstep,
                         area.height - vstep * u});
    }
    return rects;
}

// `rows` windows one below the other between two column bounds.
void AddColumn(std::vector<RECT>& rects, int32_t left, int32_t right, int rows, int32_t height) {
    for (int k = 0; k < rows; ++k) rects.push_back({left, k * height / rows, right, (k + 1) * height / rows});
}

// The bounds of `columns` columns: 0, the inner bounds and the width.
std::vector<int32_t> ColumnBounds(int columns, const ArrangeArea& area) {
    if (columns == 1) return {0, area.width};
    if (columns == 2) return {0, ColumnBound(area.width / 2, area), area.width};
    return {0, ColumnBound(area.width / 3, area), ColumnBound(2 * area.width / 3, area), area.width};
}

}  // namespace

std::vector<RECT> ArrangeLayout(Arrangement mode, size_t count, const ArrangeArea& area) {
    if (count == 0) return {};
    if (mode == Arrangement::Stack) return Stack(count, area);
    std::vector<RECT> rects;
    const int n = static_cast<int>(std::min(count, kMaxArranged));
    if (n == 1) {
        AddColumn(rects, 0, area.width, 1, area.height);
    } else if ((mode == Arrangement::Tile && n <= 3) || (mode == Arrangement::Rows && n <= 4)) {
        AddColumn(rects, 0, area.width, n, area.height);
    } else if (mode == Arrangement::Columns && n <= 3) {
        const auto bounds = ColumnBounds(n, area);
        for (int c = 0; c < n; ++c) AddColumn(rects, bounds[c], bounds[c + 1], 1, area.height);
    } else if (n == 4) {
        const int32_t middle = ColumnBound(area.width / 2, area), half = area.height / 2;
        rects = {{0, 0, middle, half},
                 {middle, 0, area.width, half},
                 {0, half, middle, area.height},
                 {middle, half, area.width, area.height}};
    } else {
        const ColumnSplit& split = kColumnSplits[n - 5];
        const auto bounds = ColumnBounds(split.columns, area);
        for (int c = 0; c < split.columns; ++c) {
            AddColumn(rects, bounds[c], bounds[c + 1], split.rows[c], area.height);
        }
    }
    return rects;
}

namespace {

Arrangement ModeOf(CStr text) {
    switch (ToUpper(text.empty() ? '\0' : text[0])) {
        case '2':
        case 'A': return Arrangement::Tile;
        case '3':
        case 'R': return Arrangement::Rows;
        case '4':
        case 'C': return Arrangement::Columns;
        default: return Arrangement::Stack;
    }
}

bool IsArrangeable(HWND window) {
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    return (style & WS_VISIBLE) && (style & WS_THICKFRAME) && !(style & WS_POPUP) && !(style & WS_MINIMIZE);
}

ArrangeArea WorkArea() {
    RECT work{};
    ArrangeArea area{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), GetSystemMetrics(SM_CXFRAME),
                     GetSystemMetrics(SM_CYFRAME), GetSystemMetrics(SM_CYCAPTION)};
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        area.width = work.right - work.left;
        area.height = work.bottom - work.top;
    }
    return area;
}

bool WinArrange(Call& call) {
    Context& ctx = call.ctx;
    const Arrangement mode = ModeOf(call.Str(1));
    const HWND first = GetWindow(ctx.host.mainWindow, GW_HWNDFIRST);
    for (HWND window = first; window; window = GetWindow(window, GW_HWNDNEXT)) {
        if (IsArrangeable(window) && IsZoomed(window)) ShowWindow(window, SW_SHOWNORMAL);
    }
    std::vector<HWND> windows;
    for (HWND window = GetWindow(ctx.host.mainWindow, GW_HWNDFIRST); window && windows.size() < kMaxArranged;
         window = GetWindow(window, GW_HWNDNEXT)) {
        if (IsArrangeable(window)) windows.push_back(window);
    }
    if (windows.empty()) {
        MessageBeep(0);
        return call.Return(1);
    }
    const std::vector<RECT> rects = ArrangeLayout(mode, windows.size(), WorkArea());
    for (size_t i = windows.size(); i-- > 0;) {
        const RECT& r = rects[i];
        SetWindowPos(windows[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE | SWP_NOZORDER);
    }
    ForceForeground(ctx, windows.front());
    return call.Return(1);
}

}  // namespace

extern const BuiltinTable kWindowArrangeBuiltins = {
    {Keyword::WinArrange, WinArrange},
};

}  // namespace tav
