// Upward calls whose folders are still empty. Each fails, or has nothing to act on; none pretends to have worked.
// A line goes when its owner is built, and the file with the last of them.
#include "engine/upcalls.h"
#include "host/internal_info.h"

namespace tav {

int32_t OpenDdeCount(Context&) { return 0; }

int32_t Dialog(Context& ctx, CStr, const ValueCell&) { return ctx.Fail(Error::FunctionNotDefined); }

}  // namespace tav
