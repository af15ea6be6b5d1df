// The question before a copy or move replaces a file, and the answer that covers the rest of the call. Each call
// keeps its own answer, so that a copy run by a callback while the box is up cannot change it.
#pragma once

#include "engine/context.h"

namespace tav {

enum class OverwriteAnswer : int32_t {
    None = 0,
    Overwrite = 1,
    UseNewer = 2,
    UseOlder = 3,
    Skip = 4,
    OverwriteAll = 101,
    UseNewerAll = 102,
    UseOlderAll = 103,
    Cancel = 104,
};

struct OverwriteState {
    OverwriteAnswer answer = OverwriteAnswer::None;
    bool userAnswered = false;  // the box has been shown in this call
};

enum class Confirmation { SourceMissing = -2, Cancel = -1, Skip = 0, GoAhead = 1 };

Confirmation ConfirmOverwrite(Context& ctx, OverwriteState& state, const std::wstring& source,
                              const std::wstring& target);

// Shortens the text in its middle with "..." until it fits the control's width; false when it cannot be made to.
template <class Char>
bool FitTextEllipsis(HWND control, Text<Char>& text);

}  // namespace tav
