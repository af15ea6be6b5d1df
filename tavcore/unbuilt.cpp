// Upward calls whose folders are still empty. Each fails, or has nothing to act on; none pretends to have worked.
// A line goes when its owner is built, and the file with the last of them.
#include "engine/upcalls.h"
#include "host/internal_info.h"

namespace tav {

void ComVariantClear(Value&) {}
bool ComVariantCopy(Context& ctx, const Value&, Value&) { return ctx.Fail(Error::FunctionNotDefined); }
bool ComVariantShare(Context& ctx, const Value&, Value&) { return ctx.Fail(Error::FunctionNotDefined); }
bool ComVariantToType(Context& ctx, ValueFlags, Value&) { return ctx.Fail(Error::FunctionNotDefined); }
void ComVariantToScalar(Context& ctx, Value&) { ctx.Fail(Error::FunctionNotDefined); }
std::optional<int64_t> ComVariantToInt64(Context&, const Value&) { return std::nullopt; }
bool ComVariantIsFractional(const Value&) { return false; }
bool ComValueToVariant(Context&, Value&) { return false; }
bool ComObjectHandleToVariant(Context&, Value&) { return false; }
std::string ComVariantTypeName(VARTYPE) { return {}; }
bool ComSafeArrayGet(Context& ctx, VarRef, ValueCell&) { return ctx.Fail(Error::FunctionNotDefined); }
bool ComSafeArrayAssign(Context& ctx, VarRef, ValueCell&) { return ctx.Fail(Error::FunctionNotDefined); }
int32_t ComSafeArrayInfo(Context& ctx, const Value&, int32_t) { return ctx.Fail(Error::FunctionNotDefined); }

bool ComNextElement(Context& ctx, Value&, int32_t&, ValueCell&) { return ctx.Fail(Error::FunctionNotDefined); }
void ComRewind(Context&, Value&) {}

int32_t OpenDdeCount(Context&) { return 0; }
int32_t ComCountObjects(Context&) { return 0; }
std::string ComListObjects(Context&, bool) { return {}; }
int32_t ComCountObjectRefs(Context&, const Value&) { return 0; }

std::optional<std::string> AskAuthorizationCode(Context&, CStr, CStr) { return std::nullopt; }

}  // namespace tav
