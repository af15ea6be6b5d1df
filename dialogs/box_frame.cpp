#include "dialogs/box_frame.h"

#include "engine/message_pump.h"

namespace tav {

void AfterResourceBox(Context& ctx) {
    WaitPumping(ctx, 20);
    PumpMessages(ctx);
    if (ctx.host.currentCursor) SetCursor(ctx.host.currentCursor);
}

void PlaceAtNextBoxRect(Context& ctx, HWND box) {
    const RECT wanted = std::exchange(ctx.options.nextBoxRect, RECT{});
    if (wanted.right <= 0 || wanted.bottom <= 0) return;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const int left = MulDiv(wanted.left, width, 1000);
    const int top = MulDiv(wanted.top, height, 1000);
    // Edges far apart on either side of the screen are further apart than an int can say.
    const auto extent = [](int from, int to) { return SaturatedInt32(int64_t{to} - from); };
    MoveWindow(box, left, top, extent(left, MulDiv(wanted.right, width, 1000)),
               extent(top, MulDiv(wanted.bottom, height, 1000)), TRUE);
}

void SetControlFont(HWND box, std::initializer_list<int> ids, HGDIOBJ font) {
    for (const int id : ids) SendDlgItemMessageW(box, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void AddWindowButtons(Context& ctx, HWND box) {
    SetWindowLongW(box, GWL_STYLE, GetWindowLongW(box, GWL_STYLE) | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    SetWindowPos(box, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    const HMODULE host = ctx.host.module ? ctx.host.module : GetModuleHandleW(nullptr);
    if (const HICON icon = LoadIconA(host, "MYICON"))
        SendMessageW(box, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

namespace {

RECT ControlRect(HWND box, int id) {
    RECT rect{};
    GetWindowRect(GetDlgItem(box, id), &rect);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

int ControlHeight(HWND box, int id) {
    const RECT rect = ControlRect(box, id);
    return rect.bottom - rect.top;
}

void CentreButtonPair(HWND box, int clientWidth, int top) {
    const RECT ok = ControlRect(box, IDOK);
    const RECT cancel = ControlRect(box, IDCANCEL);
    const int cancelWidth = cancel.right - cancel.left;
    const int okX = (clientWidth + ok.left - cancel.left - cancelWidth) / 2;
    const int cancelX = okX + cancel.left - ok.left;
    SetWindowPos(GetDlgItem(box, IDOK), nullptr, okX, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(GetDlgItem(box, IDCANCEL), nullptr, cancelX, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    InvalidateRect(box, nullptr, TRUE);
}

INT_PTR UnattendedBox(HWND box, UINT message, WPARAM wParam) {
    if (message == WM_INITDIALOG) {
        CenterWindow(box);
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(box, LOWORD(wParam) == IDOK);
        return TRUE;
    }
    return FALSE;
}

}  // namespace tav
