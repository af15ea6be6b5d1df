// How COM failures reach the script: the message for an HRESULT, the record of the last failure in the settings
// file, and the exception texts that a server gives, which go to the error box.
#pragma once

#include "engine/context.h"

namespace tav {

inline constexpr char kComSettingsSection[] = "COM & CLR Sub-system";

// Records the failure under the step's name and gives its message. Never fails.
Error HresultToMessageId(HRESULT result, CStr step);

// The same, left as the pending error; always false.
inline bool FailWithHresult(Context& ctx, HRESULT result, CStr step) {
    return ctx.Fail(HresultToMessageId(result, step));
}

// The three keys of the last COM failure: Function, ErrorCode and ErrorDesc.
void WriteComLastError(HRESULT result, CStr step);

// Takes both strings, either of which may be null, and frees them.
void ReportComException(Context& ctx, CStr step, BSTR source, BSTR description, SCODE code);

// The pending error is one whose text the script gave, or an extender's.
bool IsUserDefinedError(const Context& ctx);

// Fills a failing event handler's exception record from the pending error. False when nothing was filled.
bool FillExcepInfo(Context& ctx, EXCEPINFO* info, SCODE code);

}  // namespace tav
