// Waiting for a window to appear or to go, four looks a second, with messages pumped and Ctrl+Break heard.
#include "builtins/system/window_search.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"

namespace tav {
namespace {

constexpr DWORD kPassPause = 250;
constexpr DWORD kCloseStartPause = 1500;
constexpr int32_t kForever = -1;
constexpr int32_t kLongestWait = 86400;

int32_t WaitSeconds(int32_t seconds) {
    if (seconds < kForever) return 0;
    return std::min(seconds, kLongestWait);
}

// True when the passes so far use up the time.
bool TimeIsUp(int32_t seconds, int64_t passes) { return seconds != kForever && passes >= 4 * int64_t{seconds}; }

// What a wait does once it has seen what it waited for.
void AfterSeen(Context& ctx) {
    if (ctx.options.windowWaitDelay != 0) WaitPumping(ctx, ctx.options.windowWaitDelay);
}

template <class Char>
bool WinWaitClose(Call& call) {
    Context& ctx = call.ctx;
    const int32_t seconds = WaitSeconds(call.Int(2, kForever));
    WaitPumping(ctx, kCloseStartPause);
    if (ctx.run.abortFlag) return call.Return(0);
    bool seen = false;
    for (int64_t passes = 1;; ++passes) {
        PumpMessages(ctx);
        if (ctx.run.abortFlag) break;
        const bool there = FindWindowOnce<Char>(ctx, call.Text<Char>(1)) != nullptr;
        WaitPumping(ctx, kPassPause);
        if (ctx.run.abortFlag) return call.Return(0);
        seen |= there;
        if (!there || (seconds != kForever && passes > 4 * int64_t{seconds})) break;
    }
    if (seen) AfterSeen(ctx);
    return call.Return(seen);
}

// Passes until `look` finds something, as WinWaitExist and WinWaitChild make them.
template <class Look>
bool WaitUntilFound(Call& call, int32_t secondsArgument, Look look) {
    Context& ctx = call.ctx;
    const int32_t seconds = WaitSeconds(call.Int(secondsArgument));
    for (int64_t passes = 1; !look(); ++passes) {
        PumpMessages(ctx);
        if (ctx.run.abortFlag) return call.Return(0);
        WaitPumping(ctx, kPassPause);
        if (ctx.run.abortFlag || TimeIsUp(seconds, passes)) return call.Return(0);
    }
    AfterSeen(ctx);
    return call.Return(1);
}

template <class Char>
bool WinWaitExist(Call& call) {
    const CText<Char> title = call.Text<Char>(1);
    if (title.empty()) return call.Return(1);
    return WaitUntilFound(call, 2, [&] { return FindWindowOnce<Char>(call.ctx, title) != nullptr; });
}

template <class Char>
bool WinWaitChild(Call& call) {
    Context& ctx = call.ctx;
    return WaitUntilFound(call, 3, [&] {
        const HWND parent = FindWindowByTitle<Char>(ctx, call.Text<Char>(1), 0);
        return parent && FindChildByPattern<Char>(ctx, parent, call.Text<Char>(2)) != nullptr;
    });
}

}  // namespace

extern const BuiltinTable kWindowWaitBuiltins = {
    {Keyword::WinWaitChild, TAV_SYSTEM_TWINS(WinWaitChild)},
    {Keyword::WinWaitClose, TAV_SYSTEM_TWINS(WinWaitClose)},
    {Keyword::WinWaitExist, TAV_SYSTEM_TWINS(WinWaitExist)},
};

}  // namespace tav
