// Keeps window messages flowing. Script code can run inside any of these, through a callback or an event.
#pragma once

#include "engine/upcalls.h"

namespace tav {

// Sets the abort flag on Ctrl+Break.
void CheckBreak(Context& ctx);

// Dispatches what is waiting, with a pause after each message; nothing while a dialog procedure has suspended it.
void PumpMessages(Context& ctx);
// The same without the pauses.
void PumpMessagesQuick(Context& ctx);

// Ends early when the abort flag is set.
void WaitPumping(Context& ctx, int64_t milliseconds);

// Sends the host an event, and gives the script its current directory back afterwards.
void NotifyHost(Context& ctx, HostEvent event, const HostTexts& texts);

// A number in one of an event's text slots.
inline const char* NumberSlot(int32_t number) { return IntToPointer<const char*>(number); }

}  // namespace tav
