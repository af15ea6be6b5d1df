// The few things the CLR host takes from the COM layer: OLE for the context, a script value as a VARIANT and back,
// and the reporting of failed HRESULTs. Nothing else of the host knows how values and VARIANTs meet.
#pragma once

#include "com/clr/interfaces.h"
#include "engine/context.h"

namespace tav {

// 1 when OLE is ready for the context; else false with ComInitFailed.
bool ClrInitOle(Context& ctx);

// The value's natural VARIANT: an object handle becomes VT_DISPATCH, a script array a VARIANT array. The target is
// empty on entry. False with an error when the value has no VARIANT.
bool ClrValueToVariant(Context& ctx, const Value& value, VARIANT& target);

// What a script is given for a VARIANT: an object handle for VT_DISPATCH, the plain VARIANT otherwise. The VARIANT
// is used up.
bool ClrVariantToResult(Context& ctx, VARIANT& variant, ValueCell& result);

// The message of a failed HRESULT, which is also recorded as the last COM failure under the step's name.
Error ClrFailure(HRESULT hr, const char* step);

// Adds the runtime's exception text under "More Error Info" and in the settings file. Takes both texts.
void ClrReportException(Context& ctx, const char* step, Bstr source, Bstr description, HRESULT scode);

}  // namespace tav
