#include "builtins/system/input_lock.h"

#include "base/handles.h"
#include "engine/upcalls.h"

namespace tav {

InputState::InputState() {
    if (!g_system.osWin98OrMe && !g_system.osWin2000OrLater) return;
    blockInput = FindProc<BlockInputFunction>(GetModuleHandleA("USER32.DLL"), "BlockInput");
}

// The answer, handed back later, blocks input again exactly when the script had blocked it.
int32_t AllowUserInput(Context& ctx, bool allow) {
    const InputState& input = *ctx.input;
    if (!input.blockInput) return -1;
    input.blockInput(!allow);
    return input.inputBlocked ? 0 : 1;
}

}  // namespace tav
