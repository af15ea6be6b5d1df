// The wide comparisons in the system's order, for the built-ins that compare or sort wide text. Off the NT family the
// texts are compared through the context's code page.
#pragma once

#include "engine/context.h"

namespace tav {

// Negative, 0 or positive; no error.
inline int StrCmpW(const Context& ctx, CWStr a, CWStr b) { return CompareText(a, b, false, ctx.options.codePage); }
inline int StrICmpW(const Context& ctx, CWStr a, CWStr b) { return CompareText(a, b, true, ctx.options.codePage); }

}  // namespace tav
