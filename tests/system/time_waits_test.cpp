// The precise wait, as a dialog procedure and Ctrl+Break meet it.
#include "builtins/system/time_builtins.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

constexpr UINT kProbe = WM_APP + 8;
constexpr int64_t kFifthOfASecond = 2'000'000;  // in units of 100 ns

bool IsWaiting() {
    MSG message;
    return PeekMessageA(&message, nullptr, kProbe, kProbe, PM_NOREMOVE);
}

TEST_CASE("the precise wait leaves the messages alone while a dialog procedure runs") {
    TestHost host;
    Context& ctx = host.context();
    PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0);
    ctx.run.dialogCallState = RunState::kDialogProcedureRunning;
    DWORD start = GetTickCount();
    CHECK(WaitPrecise(ctx, kFifthOfASecond));
    CHECK(GetTickCount() - start >= 180);
    CHECK(IsWaiting());

    // Only input that arrives during a wait wakes it.
    MSG message;
    PeekMessageA(&message, nullptr, kProbe, kProbe, PM_REMOVE);
    ctx.run.dialogCallState = 0;
    PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0);
    start = GetTickCount();
    CHECK(WaitPrecise(ctx, kFifthOfASecond));
    CHECK(GetTickCount() - start >= 180);
    CHECK_FALSE(IsWaiting());
}

TEST_CASE("the abort flag ends the precise wait") {
    TestHost host;
    Context& ctx = host.context();
    ctx.run.abortFlag = true;
    const DWORD start = GetTickCount();
    CHECK_FALSE(WaitPrecise(ctx, 50'000'000));
    CHECK(GetTickCount() - start < 1000);
    CHECK_FALSE(ctx.Failed());
    ctx.run.abortFlag = false;
}

}  // namespace
}  // namespace tav::test
