#include "builtins/system/input_lock.h"

#include "base/handles.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

// -1 asks; 0 and 1 allow and block. The answer is whether input had been blocked, or -1 where nothing can be done.
bool IgnoreInput(Call& call) {
    InputState& input = *call.ctx.input;
    const int32_t mode = call.Int(1);
    if (mode == -1) return call.Return(input.inputBlocked);
    if ((mode != 0 && mode != 1) || !input.blockInput) return call.Return(-1);
    input.blockInput(mode);
    return call.Return(std::exchange(input.inputBlocked, mode == 1));
}

}  // namespace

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

extern const BuiltinTable kInputLockBuiltins = {
    {Keyword::IgnoreInput, IgnoreInput},
};

}  // namespace tav
