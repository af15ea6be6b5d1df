// Windows placed and measured in screen units: 0 to 1000 across the width and down the height of the primary
// screen. The arithmetic is kept apart from the windows so that the layouts of screens one cannot attach here can
// be checked too.
#pragma once

#include "engine/context.h"

namespace tav {

inline constexpr int32_t kNoResize = 1000000000;    // @NORESIZE: keep the width or height
inline constexpr int32_t kAboveIcons = 1000000001;  // @ABOVEICONS: down to where a default window ends

struct ScreenMetrics {
    int32_t width;
    int32_t height;
    int32_t minWidth;
    int32_t minHeight;
};

struct PixelPlacement {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;

    bool operator==(const PixelPlacement&) const = default;
};

// Units to pixels for WinPlace. With one monitor the window is kept on the screen, at least its minimum size of it;
// with several nothing is limited.
PixelPlacement PlaceOnOneMonitor(const ScreenMetrics& screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 SIZE current, int32_t defaultBottom);
PixelPlacement PlaceAcrossMonitors(const ScreenMetrics& screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                   SIZE current, int32_t defaultBottom);

// WinPlace and WinPosition. A given window is used as it is (and may be activated); otherwise the title is looked
// up. Both fail with the built-in's own error.
template <class Char>
bool PlaceWindow(Context& ctx, int32_t x1, int32_t y1, int32_t x2, int32_t y2, CText<Char> title, HWND window);
template <class Char>
std::optional<std::string> WindowPosition(Context& ctx, CText<Char> title, HWND window);

}  // namespace tav
