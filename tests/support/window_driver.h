// Answers the windows that the test's thread opens, as a user would: a thread timer finds the thread's visible,
// enabled window of one class and takes the next step on it, while the code under test waits in that window's
// loop. Each step is taken once; a step that pumps messages is not interrupted by the next one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_host.h"

namespace tav::test {

using Step = std::function<void(HWND window)>;

inline constexpr wchar_t kBoxClass[] = L"#32770";             // the system's dialog boxes
inline constexpr wchar_t kScriptDialogClass[] = L"tm0wcdl3";  // a script's modern dialogs

struct WindowSearch {
    const wchar_t* className;
    std::vector<HWND> found;

    static BOOL CALLBACK Collect(HWND window, LPARAM context) {
        WindowSearch& search = *reinterpret_cast<WindowSearch*>(context);
        wchar_t name[32] = L"";
        GetClassNameW(window, name, 32);
        if (std::wstring_view(name) == search.className) search.found.push_back(window);
        return TRUE;
    }
};

// The thread's windows of the class, in the order the system lists them.
inline std::vector<HWND> WindowsOfClass(const wchar_t* className) {
    WindowSearch search{className, {}};
    EnumThreadWindows(GetCurrentThreadId(), WindowSearch::Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class WindowDriver {
public:
    // With `eachWindowOnce`, no step goes to the window that the step before it took: each step answers one box,
    // which may still be showing at the next tick.
    WindowDriver(const wchar_t* className, std::vector<Step> steps, bool eachWindowOnce = false)
        : className_(className), steps_(std::move(steps)), eachWindowOnce_(eachWindowOnce) {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, kTickMilliseconds, Tick);
    }
    ~WindowDriver() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    size_t stepsDone() const { return next_; }

private:
    static constexpr UINT kTickMilliseconds = 30;

    HWND NextWindow() const {
        for (const HWND window : WindowsOfClass(className_)) {
            if (IsWindowVisible(window) && IsWindowEnabled(window) && !(eachWindowOnce_ && window == last_))
                return window;
        }
        return nullptr;
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        WindowDriver* self = current_;
        if (!self || self->busy_ || self->next_ >= self->steps_.size()) return;
        const HWND window = self->NextWindow();
        if (!window) return;
        self->busy_ = true;
        self->last_ = window;
        self->steps_[self->next_++](window);
        self->busy_ = false;
    }

    static inline WindowDriver* current_ = nullptr;
    const wchar_t* className_;
    std::vector<Step> steps_;
    bool eachWindowOnce_;
    size_t next_ = 0;
    HWND last_ = nullptr;
    bool busy_ = false;
    UINT_PTR timer_ = 0;
};

// Answers the system's boxes, one step for each box.
class BoxDriver : public WindowDriver {
public:
    explicit BoxDriver(std::vector<Step> steps) : WindowDriver(kBoxClass, std::move(steps), true) {}
};

// Runs the script with one step per tick on its dialog window of the class.
inline std::string RunWithSteps(TestHost& host, const std::string& script, std::vector<Step> steps,
                                const wchar_t* className = kScriptDialogClass) {
    const WindowDriver driver(className, std::move(steps));
    return host.Output(script);
}

inline std::string WindowText(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)), L'\0');
    text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size() + 1)));
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

inline std::string ItemText(HWND window, int id) { return WindowText(GetDlgItem(window, id)); }

inline void Press(HWND window, int id) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

inline Step Pressing(int id) {
    return [id](HWND window) { Press(window, id); };
}

// Replaces the text of the edit and presses OK.
inline Step Typing(int edit, std::wstring text) {
    return [edit, text](HWND window) {
        SetDlgItemTextW(window, edit, text.c_str());
        Press(window, IDOK);
    };
}

// A key pressed and let go in the window with the focus, or else in the window.
inline void PostKey(HWND window, WPARAM key) {
    const HWND focus = GetFocus();
    PostMessageW(focus ? focus : window, WM_KEYDOWN, key, 1);
    PostMessageW(focus ? focus : window, WM_KEYUP, key, 0xC0000001);
}

inline std::wstring MenuText(HMENU menu, UINT position) {
    wchar_t text[128] = L"";
    GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
    return text;
}

}  // namespace tav::test
