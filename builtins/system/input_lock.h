// The script's lock on the user's keyboard and mouse. Every box lifts it while it waits for an answer and puts it
// back afterwards, so that a script that blocks input can still ask the user something.
#pragma once

#include <array>

#include "builtins/files/hot_key_text.h"
#include "engine/context.h"

namespace tav {

struct InputState {
    using BlockInputFunction = BOOL(WINAPI*)(BOOL);

    // Null where the system cannot block input.
    BlockInputFunction blockInput = nullptr;
    bool inputBlocked = false;  // as the script last set it

    // What SendKey decided for the foreground window it saw last; kept until another window comes forward.
    HWND lastKeyWindow = nullptr;
    std::string lastKeyWindowTitle;
    bool consoleKeysActive = false;  // a console: no pumping and no pauses until the end
    bool idleWaitActive = false;     // its program is waited on before each key

    // The keys of the last wait, numbered from 1; only the first `waitKeyCount` count.
    std::array<KeyCode, 101> waitKeys{};
    uint16_t waitKeyCount = 0;

    InputState();
};

}  // namespace tav
