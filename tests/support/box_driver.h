// Answers the boxes that the test's thread opens, as a user would: a thread timer finds the thread's visible dialog
// window and runs the next step on it. Each step handles one box and is run once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/win32.h"

namespace tav::test {

using BoxStep = std::function<void(HWND box)>;

class BoxDriver {
public:
    explicit BoxDriver(std::vector<BoxStep> steps) : steps_(std::move(steps)) {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 60, Tick);
    }
    ~BoxDriver() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    BoxDriver(const BoxDriver&) = delete;
    BoxDriver& operator=(const BoxDriver&) = delete;

    size_t stepsDone() const { return next_; }

private:
    static BOOL CALLBACK Find(HWND window, LPARAM found) {
        char className[32] = "";
        GetClassNameA(window, className, sizeof className);
        if (std::string(className) != "#32770" || !IsWindowVisible(window) || !IsWindowEnabled(window) ||
            window == current_->last_)
            return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        BoxDriver* self = current_;
        if (!self || self->busy_ || self->next_ >= self->steps_.size()) return;
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), Find, reinterpret_cast<LPARAM>(&box));
        if (!box) return;
        self->busy_ = true;
        self->last_ = box;
        self->steps_[self->next_++](box);
        self->busy_ = false;
    }

    static inline BoxDriver* current_ = nullptr;
    std::vector<BoxStep> steps_;
    size_t next_ = 0;
    HWND last_ = nullptr;
    bool busy_ = false;
    UINT_PTR timer_ = 0;
};

inline std::string WindowText(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)), L'\0');
    text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size() + 1)));
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

inline std::string ItemText(HWND box, int id) { return WindowText(GetDlgItem(box, id)); }

inline void Press(HWND box, int id) { PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

inline BoxStep Pressing(int id) {
    return [id](HWND box) { Press(box, id); };
}

// Replaces the text of the edit and presses OK.
inline BoxStep Typing(int edit, std::wstring text) {
    return [edit, text](HWND box) {
        SetDlgItemTextW(box, edit, text.c_str());
        Press(box, IDOK);
    };
}

}  // namespace tav::test
