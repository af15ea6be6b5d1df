// Steps that answer the standard boxes, and what the tests read of them.
#pragma once

#include "dialogs/box_ids.h"
#include "tests/support/test_host.h"
#include "tests/support/window_driver.h"

namespace tav::test {

inline constexpr int kList = BOX_LIST;
inline constexpr int kPrompt = BOX_PROMPT;
inline constexpr int kEdit = BOX_EDIT;

inline std::vector<std::string> ListItems(HWND box) {
    const HWND list = GetDlgItem(box, kList);
    std::vector<std::string> items;
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::string item(static_cast<size_t>(SendMessageA(list, LB_GETTEXTLEN, i, 0)), '\0');
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        items.push_back(item);
    }
    return items;
}

// Chooses the items as a user's clicks would, then presses OK.
inline Step Choosing(std::vector<int> chosen, std::vector<std::string>* shown = nullptr) {
    return [=](HWND box) {
        if (shown) *shown = ListItems(box);
        const HWND list = GetDlgItem(box, kList);
        const bool several = GetWindowLongW(list, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
        for (const int index : chosen)
            SendMessageW(list, several ? LB_SETSEL : LB_SETCURSEL, several ? TRUE : index, several ? index : 0);
        Press(box, IDOK);
    };
}

struct Seen {
    std::string title, prompt, edit, ok, cancel;
    LONG editStyle = 0;
};

inline Step Looking(Seen& seen, Step then) {
    return [&seen, then](HWND box) {
        seen = {WindowText(box),     ItemText(box, kPrompt),  ItemText(box, kEdit),
                ItemText(box, IDOK), ItemText(box, IDCANCEL), GetWindowLongW(GetDlgItem(box, kEdit), GWL_STYLE)};
        then(box);
    };
}

// The script's output, its boxes answered by the steps; `stepsDone` learns how many were taken.
inline std::string Answered(TestHost& host, const std::string& script, std::vector<Step> steps,
                            size_t* stepsDone = nullptr) {
    const BoxDriver driver(std::move(steps));
    std::string output = host.Output(script);
    if (stepsDone) *stepsDone = driver.stepsDone();
    return output;
}

// Whether the box, answered by Cancel, took the script to its label for the user's Cancel.
inline bool Cancels(TestHost& host, const std::string& statement) {
    return Answered(host, statement + "\nEcho('on')\nexit\n:CANCEL\nEcho('cancelled')", {Pressing(IDCANCEL)}) ==
           "cancelled";
}

}  // namespace tav::test
