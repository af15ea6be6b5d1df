#include "tests/support/test_watch.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace tav::test {
namespace {

constexpr DWORD kTimeLimit = 60'000;

std::string g_caseName;
std::atomic<DWORD> g_started;  // 0 between cases

[[noreturn]] void Abandon(const std::string& reason) {
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", g_caseName.c_str(), reason.c_str());
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 1);
    abort();
}

DWORD WINAPI WatchTheClock(void*) {
    for (DWORD started; !(started = g_started) || GetTickCount() - started < kTimeLimit;) Sleep(500);
    char title[200] = "";
    GetWindowTextA(GetForegroundWindow(), title, sizeof title);
    Abandon(std::string("did not end in time; the window in front is \"") + title + '"');
}

// The address is given as it stands in the file, for addr2line.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* crash) {
    const auto* address = static_cast<const char*>(crash->ExceptionRecord->ExceptionAddress);
    HMODULE module = nullptr;
    char name[MAX_PATH] = "";
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address, &module);
    GetModuleFileNameA(module, name, sizeof name);
    char text[2 * MAX_PATH];
    snprintf(text, sizeof text, "crashed with %08lX at %p in %s (loaded at %p)", crash->ExceptionRecord->ExceptionCode,
             address, name, static_cast<void*>(module));
    Abandon(text);
}

std::wstring TemporaryFolder() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return folder;
}

}  // namespace

CaseWatch::CaseWatch(std::string name) {
    static int count = 0;
    if (count == 0) {
        SetUnhandledExceptionFilter(ReportCrash);
        CloseHandle(CreateThread(nullptr, 0, WatchTheClock, nullptr, 0, nullptr));
    }
    g_caseName = std::move(name);
    g_started = std::max<DWORD>(GetTickCount(), 1);
    do {
        folder_ =
            TemporaryFolder() + L"case" + std::to_wstring(GetCurrentProcessId()) + L'_' + std::to_wstring(++count);
    } while (!CreateDirectoryW(folder_.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
    if (!SetCurrentDirectoryW(folder_.c_str())) Abandon("has no folder to run in");
}

void StillWorking() {
    if (g_started) g_started = std::max<DWORD>(GetTickCount(), 1);
}

CaseWatch::~CaseWatch() {
    SetCurrentDirectoryW(TemporaryFolder().c_str());
    std::error_code ignored;  // the prefix is thrown away after the tests
    std::filesystem::remove_all(folder_, ignored);
    g_started = 0;
}

}  // namespace tav::test
