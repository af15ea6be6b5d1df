// Dates between the fields that scripts write and the system's SYSTEMTIME.
#pragma once

#include "base/win32.h"  // before the other Windows headers

#include "base/calendar.h"

namespace tav {

// The milliseconds and the day of the week are 0.
inline SYSTEMTIME SystemTimeOf(const YmdHms& time) {
    SYSTEMTIME system{};
    system.wYear = static_cast<WORD>(time.year);
    system.wMonth = static_cast<WORD>(time.month);
    system.wDay = static_cast<WORD>(time.day);
    system.wHour = static_cast<WORD>(time.hour);
    system.wMinute = static_cast<WORD>(time.minute);
    system.wSecond = static_cast<WORD>(time.second);
    return system;
}

inline YmdHms FieldsOf(const SYSTEMTIME& system) {
    return {system.wYear, system.wMonth, system.wDay, system.wHour, system.wMinute, system.wSecond};
}

}  // namespace tav
