// The box for a runtime error, and the log that stands in for every box in error-log mode.
#pragma once

#include "engine/upcalls.h"

namespace tav {

struct ErrorBoxState {
    // What the log was last given, for the host to read
    std::string lastText;
    std::string lastCaption;
};

// Shows an error whose text is ready. True when the user has chosen to continue, which a `fatal` box does not offer.
bool ShowErrorBox(Context& ctx, CStr errorText, CStr detail, bool fatal);

}  // namespace tav
