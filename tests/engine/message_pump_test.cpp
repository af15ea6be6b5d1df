// Waiting and pumping, which every re-entry into a context goes through.
#include "engine/message_pump.h"
#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

constexpr UINT kProbe = WM_APP + 7;

bool IsWaiting() {
    MSG message;
    return PeekMessageA(&message, nullptr, kProbe, kProbe, PM_NOREMOVE);
}

TEST_CASE("a wait lasts its time, and ends at once on the abort flag") {
    TestHost host;
    Context& ctx = host.context();
    DWORD start = GetTickCount();
    WaitPumping(ctx, 200);
    CHECK(GetTickCount() - start >= 180);

    ctx.run.abortFlag = true;
    start = GetTickCount();
    WaitPumping(ctx, 5000);
    CHECK(GetTickCount() - start < 1000);
    ctx.run.abortFlag = false;
}

TEST_CASE("pumping takes the waiting messages, unless a dialog procedure has suspended it") {
    TestHost host;
    Context& ctx = host.context();
    PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0);
    ctx.run.dialogCallState |= RunState::kPumpSuspended;
    PumpMessages(ctx);
    PumpMessagesQuick(ctx);
    CHECK(IsWaiting());
    ctx.run.dialogCallState = 0;
    PumpMessagesQuick(ctx);
    CHECK_FALSE(IsWaiting());
}

}  // namespace
}  // namespace tav::test
