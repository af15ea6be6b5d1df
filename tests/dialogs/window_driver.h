// Drives the dialogs of a script as a user would: a thread timer finds the thread's enabled dialog window and takes
// one step on it per tick, while the script waits in the dialog's loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_host.h"

namespace tav::test {

using Step = std::function<void(HWND dialog)>;

struct WindowDriver {
    static inline std::vector<Step>* steps = nullptr;
    static inline size_t next = 0;
    static inline const wchar_t* className = L"tm0wcdl3";

    static BOOL CALLBACK Collect(HWND window, LPARAM list) {
        wchar_t name[32] = L"";
        GetClassNameW(window, name, 32);
        if (std::wstring_view(name) == className) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
    }

    static std::vector<HWND> Windows() {
        std::vector<HWND> found;
        EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&found));
        return found;
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (!steps || next >= steps->size()) return;
        for (const HWND window : Windows()) {
            if (IsWindowVisible(window) && IsWindowEnabled(window)) {
                (*steps)[next++](window);
                return;
            }
        }
    }
};

// Runs the script with one step per tick on the dialog window of the class.
inline std::string RunWithSteps(TestHost& host, const std::string& script, std::vector<Step> steps,
                                const wchar_t* className = L"tm0wcdl3") {
    WindowDriver::steps = &steps;
    WindowDriver::next = 0;
    WindowDriver::className = className;
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, WindowDriver::Tick);
    std::string output = host.Output(script);
    KillTimer(nullptr, timer);
    WindowDriver::steps = nullptr;
    return output;
}

inline std::vector<HWND> WindowsOfClass(const wchar_t* className) {
    WindowDriver::className = className;
    return WindowDriver::Windows();
}

inline void PostKey(HWND dialog, WPARAM key) {
    const HWND focus = GetFocus();
    PostMessageW(focus ? focus : dialog, WM_KEYDOWN, key, 1);
    PostMessageW(focus ? focus : dialog, WM_KEYUP, key, 0xC0000001);
}

inline std::wstring MenuText(HMENU menu, UINT position) {
    wchar_t text[128] = L"";
    GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
    return text;
}

}  // namespace tav::test
