// The requests of IntControl. Each reads p1 to p4 as texts and as numbers, and leaves its answer, "1" unless it
// says otherwise; a failed request leaves an error and changes nothing.
#pragma once

#include "engine/context.h"

namespace tav {

struct IntRequest {
    Context& ctx;
    int32_t number;
    std::array<CStr, 5> p;     // p[1] to p[4]
    std::array<int32_t, 5> n;  // the same, read as numbers
    std::string answer = "1";
    ValueCell* result = nullptr;  // a request that answers with a value of its own sets it and `answered`
    bool answered = false;
};

using IntRequestHandler = bool (*)(IntRequest& request);

struct IntRequestRow {
    int32_t number;
    IntRequestHandler handler;
};

// The requests that reach the system: the files, the clock and the power of the machine.
bool MoveAtRestart(IntRequest& r);          // 30
bool ScreenSaverRunning(IntRequest& r);     // 57
bool SetTime(IntRequest& r);                // 58
bool BroadcastIniChange(IntRequest& r);     // 59
bool BroadcastDeviceChange(IntRequest& r);  // 60
bool LogOff(IntRequest& r);                 // 66
bool Restart(IntRequest& r);                // 67
bool ShutDown(IntRequest& r);               // 68
bool PowerState(IntRequest& r);             // 69
bool Wow64Redirection(IntRequest& r);       // 92
bool CodeSigning(IntRequest& r);            // 93

}  // namespace tav
