// WinArrange's layouts: up to twelve windows stacked, in rows, in columns or in a grid over the work area.
#pragma once

#include <vector>

#include "base/win32.h"

namespace tav {

enum class Arrangement : int32_t { Stack = 1, Tile = 2, Rows = 3, Columns = 4 };

inline constexpr size_t kMaxArranged = 12;

struct ArrangeArea {
    int32_t width;
    int32_t height;
    int32_t frameWidth;   // SM_CXFRAME
    int32_t frameHeight;  // SM_CYFRAME
    int32_t caption;      // SM_CYCAPTION
};

// The rectangles of `count` windows (1 to 12), in the order they were collected.
std::vector<RECT> ArrangeLayout(Arrangement mode, size_t count, const ArrangeArea& area);

}  // namespace tav
