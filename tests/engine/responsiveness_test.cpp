// A tight loop still sees window messages and Ctrl+Break soon, although it does not pump after every statement.
#include <array>
#include <atomic>
#include <functional>

#include "engine/context.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

constexpr UINT kProbe = WM_APP + 11;
constexpr double kLimitMs = 50;

double NowMs() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

constexpr int kProbes = 40;
std::array<double, kProbes> posted{};
double worstDelay = 0;
std::atomic<int> received{0};

LRESULT CALLBACK ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kProbe) return DefWindowProcA(window, message, wParam, lParam);
    worstDelay = std::max(worstDelay, NowMs() - posted[wParam]);
    ++received;
    return 0;
}

DWORD WINAPI RunFunction(void* function) {
    (*static_cast<std::function<void()>*>(function))();
    return 0;
}

// A window of the script's thread that notes how long each probe message waited.
HWND MakeProbeWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ProbeProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "tav-latency-probe";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           windowClass.hInstance, nullptr);
}

TEST_CASE("a tight loop sees messages and Ctrl+Break within 50 ms") {
    TestHost host;
    const HWND probe = MakeProbeWindow();
    REQUIRE(probe);
    std::atomic<bool> looping{false};
    host.AddFunction("looping", 0, 0, 0, [&](const HostCall&) {
        looping = true;
        return 0;
    });
    double pressed = 0, seen = 0;
    // The script's thread only ever sets the flag, and the run's end waits a while before it returns.
    std::atomic_ref<bool> abortFlag(host.context().run.abortFlag);
    std::function<void()> otherThread = [&] {
        while (!looping) Sleep(1);
        // Sleep would wake in step with the clock that the loop watches; spinning meets it at every phase.
        const auto waitUntil = [](double moment) {
            while (NowMs() < moment) {
            }
        };
        const double start = NowMs();
        for (int i = 0; i < kProbes; ++i) {
            waitUntil(start + 23.7 * (i + 1));
            posted[i] = NowMs();
            PostMessageA(probe, kProbe, i, 0);
        }
        // A late message shows in the worst delay; the loop is stopped only once all have come.
        while (received < kProbes && NowMs() - start < 10000) Sleep(1);
        waitUntil(NowMs() + 7.3);
        pressed = NowMs();
        keybd_event(VK_CONTROL, 0, 0, 0);
        keybd_event(VK_CANCEL, 0, 0, 0);
        while (!abortFlag.load() && NowMs() - pressed < 5000) Sleep(0);
        seen = NowMs();
    };
    KernelHandle other(CreateThread(nullptr, 0, RunFunction, &otherThread, 0, nullptr));
    REQUIRE(other);
    const std::string output = host.Output("i = 0\nLooping()\nwhile 1\n    i = i + 1\nendwhile");
    WaitForSingleObject(other.get(), INFINITE);
    keybd_event(VK_CANCEL, 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    DestroyWindow(probe);

    CHECK(output == "error 194");
    CHECK(received == kProbes);
    MESSAGE("worst message delay " << worstDelay << " ms, Ctrl+Break seen after " << seen - pressed << " ms");
    CHECK(worstDelay < kLimitMs);
    CHECK(seen - pressed < kLimitMs);
}

}  // namespace
}  // namespace tav::test
