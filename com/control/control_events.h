// What a dialog uses to bind the events of its hosted controls to its procedure.
#pragma once

#include <string_view>

#include "engine/context.h"

namespace tav {

// Binds the named event of the control in `controlWindow` to the dialog's procedure; `control` is the control as
// the procedure names it and `identifier` the event's number there. False with the error in the context (3820,
// 1513, 1752 or the sink's).
bool ComAddControlEvent(Context& ctx, HWND dialog, HWND controlWindow, const Value* control, const Value& eventName,
                        std::string_view procedure, int32_t identifier);
// Unbinds it; an empty name or a control without bound events is 1753.
bool ComRemoveControlEvent(Context& ctx, HWND controlWindow, const Value& eventName);

}  // namespace tav
