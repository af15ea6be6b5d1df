// The script's lock on the user's keyboard and mouse. Every box lifts it while it waits for an answer and puts it
// back afterwards, so that a script that blocks input can still ask the user something.
#pragma once

#include "engine/context.h"

namespace tav {

struct InputState {
    using BlockInputFunction = BOOL(WINAPI*)(BOOL);

    // Null where the system cannot block input.
    BlockInputFunction blockInput = nullptr;
    bool inputBlocked = false;  // as the script last set it

    InputState();
};

}  // namespace tav
