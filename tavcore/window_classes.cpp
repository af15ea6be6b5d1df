#include "tavcore/window_classes.h"

#include "base/text.h"
#include "builtins/system/media.h"
#include "dialogs/dialog_window.h"
#include "dialogs/legacy_dialog.h"

namespace tav {
namespace {

constexpr char kMediaClass[] = "tm8wcmmn";
constexpr int kMediaExtraBytes = 8;
constexpr int kDialogExtraBytes = 38;

struct WindowClass {
    const char* name;
    WNDPROC procedure;
    bool isDialog;
    bool wide;  // on the NT family
};

constexpr WindowClass kClasses[] = {
    {kMediaClass, MyMMNotifyProc, false, false},

    {"tm9wcdlg", MyDialogWndProc, true, false},
    {"tm0wcdl2", MyDialogWndProc2, true, false},

    {"tm0wcdl3", MyDialogWndProc3, true, true},
};

template <class Char>
bool Register(const WindowClass& row) {
    const Text<Char> name = ToWidth<Char>(row.name);
    TAV_AW_TYPE(WNDCLASS)
    description{.lpfnWndProc = row.procedure,
                .cbWndExtra = kMediaExtraBytes,
                .hInstance = OwnModule(),
                .lpszClassName = name.c_str()};
    if (row.isDialog) {
        description.style = CS_HREDRAW | CS_VREDRAW;
        description.cbWndExtra = kDialogExtraBytes;
        description.hCursor = LoadCursor(nullptr, IDC_ARROW);
        description.hbrBackground = IntToPointer<HBRUSH>(COLOR_BTNFACE + 1);
    }
    if (g_system.os9xFamily) SetLastError(ERROR_CLASS_ALREADY_EXISTS);  // those systems give no reason
    return TAV_AW(RegisterClass)(&description) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

bool RegisterWindowClasses() {
    return std::ranges::all_of(kClasses, [](const WindowClass& row) {
        return row.wide && g_system.osNtFamily ? Register<wchar_t>(row) : Register<char>(row);
    });
}

void UnregisterWindowClasses() {
    for (const WindowClass& row : kClasses) {
        if (row.wide && g_system.osNtFamily) {
            UnregisterClassW(ToWidth<wchar_t>(row.name).c_str(), OwnModule());
        } else {
            UnregisterClassA(row.name, OwnModule());
        }
    }
}

int32_t MeasureDefaultWindowBottom(HGLOBAL state) {
    const HWND window = CreateWindowExA(0, kMediaClass, "x", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, OwnModule(), state);
    RECT frame{};
    GetWindowRect(window, &frame);
    DestroyWindow(window);
    return frame.bottom;
}

}  // namespace tav
