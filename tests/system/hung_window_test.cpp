// Built-ins that send to the windows of other programs do not wait on one that has stopped taking messages: they
// return while it still hangs, and their own work is done all the same.
#include "builtins/system/window_search.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// A hidden top-level window with a child, whose thread takes no messages until it is let go or `kLongest` has passed.
// A built-in that waited for it would return only then, long after the few seconds that a hung program may cost.
class StalledWindow {
public:
    static constexpr DWORD kLongest = 45'000;

    StalledWindow() {
        thread_ = CreateThread(nullptr, 0, Stall, this, 0, nullptr);
        WaitForSingleObject(ready_, kLongest);
    }
    StalledWindow(const StalledWindow&) = delete;
    ~StalledWindow() {
        SetEvent(release_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(ready_);
        CloseHandle(release_);
    }

    bool made() const { return window_ && child_; }
    bool stillStalled() const { return WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT; }
    // Named by their ids: a title search would ask this process's own stalled thread for the titles.
    std::string id() const { return FormatWinId<char>(window_); }
    std::string childId() const { return FormatWinId<char>(child_); }

private:
    static DWORD WINAPI Stall(void* self) {
        auto& stalled = *static_cast<StalledWindow*>(self);
        const HINSTANCE instance = GetModuleHandleA(nullptr);
        stalled.window_ =
            CreateWindowExA(0, "STATIC", "stalled", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
        stalled.child_ = CreateWindowExA(0, "STATIC", "stalled child", WS_CHILD, 0, 0, 5, 5, stalled.window_, nullptr,
                                         instance, nullptr);
        SetEvent(stalled.ready_);
        WaitForSingleObject(stalled.release_, kLongest);
        // What was sent meanwhile is answered now, so that no sender is left waiting.
        for (MSG message; PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&message);
        DestroyWindow(stalled.window_);
        return 0;
    }

    HANDLE ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread_ = nullptr;
    HWND window_ = nullptr;
    HWND child_ = nullptr;
};

TEST_CASE("broadcasts and child activation return while a window of the desktop hangs, and do their work") {
    TestHost host;
    const StalledWindow stalled;
    REQUIRE(stalled.made());
    struct Case {
        std::string script;
        const char* output;
    };
    // The first waits for the window a while; by the second, the window counts as hung and is passed over at once.
    const Case cases[] = {
        {R"(Echo(IniWrite("TavBroadcastTest", "key", "value"))
Echo(IniRead("TavBroadcastTest", "key", "none")))",
         "1|value"},
        {R"(IntControl(59, -1, "TavBroadcastTest", "", "")
Echo("sent"))",
         "sent"},
        {R"(IntControl(60, -1, "DISPLAY", "", "")
Echo("sent"))",
         "sent"},
        {R"(Echo(SendMessageA("65535", 26, 0, "TavBroadcastTest")))", "1"},
        {R"(Echo(SendMessageW("-1", 26, 0, "TavBroadcastTest")))", "1"},
        {"Echo(WinActivChild(\"" + stalled.id() + "\", \"" + stalled.childId() + "\"))", "1"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.script);
        const DWORD started = GetTickCount();
        CHECK(host.Output(c.script) == c.output);
        MESSAGE("returned after " << GetTickCount() - started << " ms");
        REQUIRE(stalled.stillStalled());
    }
    host.Output(R"(IniDelete("TavBroadcastTest", @wholesection))");
}

}  // namespace
}  // namespace tav::test
