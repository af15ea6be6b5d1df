// How one open structure of the script is described in a traceback: what opened it, on which line of which file.
#pragma once

#include "engine/context.h"

namespace tav {

struct StackLine {
    std::string type;  // the opening word, or what kind of call
    int32_t line = 0;  // 0 when the frame records no place
    std::string text;  // of that line
    std::string file;
};

// Frame `index` of the structure stack, counted from the bottom. `formatted` cuts the text to fit a column of 32
// and shows the file by its name alone.
StackLine DescribeStackFrame(Context& ctx, int32_t index, bool formatted);

// Cuts a text to `width` characters, ending in "..." when it had to be cut.
std::string FitColumn(std::string_view text, size_t width);

}  // namespace tav
