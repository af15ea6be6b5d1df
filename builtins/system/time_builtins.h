// The clock and the waits, as other built-ins and the trace use them.
#pragma once

#include "engine/builtin.h"

namespace tav {

// The local time in the user's form, with the day's name in front, or as year:month:day:hour:minute:second.
std::string TimeDate(Context& ctx, bool asYmdHms, bool fourDigitYears);
// The date and time in the form that WIN.INI describes, for a system whose locale functions fail.
std::string IniDateAndTime(const SYSTEMTIME& t);

// Waits until the moment that the text names (a time of day when its date is 0:0:0), pumping messages; true when
// the moment came or the script was stopped, false with an error for a text that names no moment.
bool WaitUntil(Context& ctx, std::string_view text, bool utc);

// Waits that many seconds; a negative count is one pumped wait of its size.
void WaitLong(Context& ctx, double seconds);

// A wait on a waitable timer, pumping messages. False when there are no waitable timers, or with an error.
bool WaitPrecise(Context& ctx, int64_t hundredNanoseconds);

}  // namespace tav
