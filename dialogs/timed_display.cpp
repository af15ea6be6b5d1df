// Display: a text shown for some seconds, sized to fit it, that a key or a click closes early.
#include "dialogs/box_frame.h"
#include "engine/builtin.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr UINT_PTR kTickTimer = 4;
constexpr int32_t kLongestPeriod = 30000;  // ms between ticks
constexpr int32_t kHeldRecheck = 700;      // ms, while Alt or the mouse button is held
constexpr int32_t kLongestSeconds = 3600;
constexpr size_t kLongestDisplayText = 1280;

template <class Char>
struct DisplayBox {
    Context& ctx;
    Text<Char> title, text;
    int32_t remaining;  // ms; at the end 0 when the time ran out and 1 when the user closed the box
    bool hidden;
};

HGDIOBJ TextFont(const Context& ctx) {
    return GetStockObject(ctx.options.displayGuiFont && g_system.osNewShell ? DEFAULT_GUI_FONT : SYSTEM_FONT);
}

void StartPeriod(HWND window, int32_t& remaining) {
    const int32_t period = std::min(remaining, kLongestPeriod);
    SetTimer(window, kTickTimer, static_cast<UINT>(period), nullptr);
    remaining -= period;
}

template <class Char>
SIZE Measure(HDC dc, HGDIOBJ font, const Text<Char>& text, int width, UINT format) {
    const HGDIOBJ old = SelectObject(dc, font);
    RECT rect{0, 0, width, 0};
    TAV_AW(DrawText)(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_CALCRECT);
    SelectObject(dc, old);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

template <class Char>
void FitToText(const DisplayBox<Char>& box, HWND window) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const GdiObject<HFONT> captionFont(CreateFontIndirectW(&metrics.lfCaptionFont));
    const HGDIOBJ textFont = TextFont(box.ctx);
    RECT client{};
    GetClientRect(window, &client);

    const HDC dc = GetDC(window);
    const SIZE title = Measure(dc, captionFont.get(), box.title, client.right, DT_SINGLELINE);
    const SIZE text = Measure(dc, textFont, box.text, client.right, DT_EXPANDTABS | DT_CENTER);
    TEXTMETRICW font{};
    const HGDIOBJ old = SelectObject(dc, textFont);
    GetTextMetricsW(dc, &font);
    SelectObject(dc, old);
    ReleaseDC(window, dc);

    const int width = std::max(title.cx, text.cx) + 6 * font.tmAveCharWidth + 2 * GetSystemMetrics(SM_CXFIXEDFRAME);
    const int height =
        2 * (GetSystemMetrics(SM_CYFIXEDFRAME) + font.tmHeight) + GetSystemMetrics(SM_CYCAPTION) + text.cy;
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow(window);
}

// The zero-size button has the focus, so a key that the dialog manager does not take itself goes to it; it hands
// such keys on to the box.
LRESULT CALLBACK HandKeysOn(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_CHAR) return SendMessageW(GetParent(button), message, wParam, lParam);
    const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(button, GWLP_USERDATA));
    return CallWindowProcW(original, button, message, wParam, lParam);
}

void PassKeysToBox(HWND window) {
    const HWND button = GetDlgItem(window, IDOK);
    SetWindowLongPtrW(button, GWLP_USERDATA,
                      SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HandKeysOn)));
}

template <class Char>
INT_PTR InitDisplay(DisplayBox<Char>& box, HWND window) {
    Context& ctx = box.ctx;
    DlgPointRegister(window, ctx);
    PlayEventSound(ctx, "SystemExclamation");
    StartPeriod(window, box.remaining);
    TAV_AW(SetWindowText)(window, box.title.c_str());
    PassKeysToBox(window);
    if (box.hidden) {
        ShowWindow(window, SW_HIDE);
        MoveWindow(window, 0, 0, 1, 1, FALSE);
        return TRUE;
    }
    FitToText(box, window);
    if (ctx.options.foregroundMethodOwn > 0) ForceForeground(ctx, window);
    return TRUE;
}

template <class Char>
void Paint(const DisplayBox<Char>& box, HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    const HGDIOBJ old = SelectObject(dc, TextFont(box.ctx));
    TEXTMETRICW font{};
    GetTextMetricsW(dc, &font);
    RECT area{};
    GetClientRect(window, &area);
    area.top += font.tmHeight;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, box.ctx.options.prettyDialogs ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
    TAV_AW(DrawText)(dc, box.text.c_str(), static_cast<int>(box.text.size()), &area, DT_EXPANDTABS | DT_CENTER);
    SelectObject(dc, old);
    EndPaint(window, &paint);
}

bool IsHeld(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

template <class Char>
void Tick(DisplayBox<Char>& box, HWND window) {
    if (box.remaining >= 2) {
        StartPeriod(window, box.remaining);
        return;
    }
    if (IsHeld(VK_MENU) || IsHeld(VK_LBUTTON)) {
        SetTimer(window, kTickTimer, kHeldRecheck, nullptr);
        return;
    }
    KillTimer(window, kTickTimer);
    EndDialog(window, 1);
}

template <class Char>
INT_PTR DisplaySteps(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DisplayBox<Char>* box = BoxRequest<DisplayBox<Char>>(window, message, lParam);
    if (!box) return UnattendedBox(window, message, wParam);
    if (message == WM_INITDIALOG) return InitDisplay(*box, window);
    switch (message) {
        case WM_WINDOWPOSCHANGING:
            // The dialog manager shows every modal box once it has been made; a hidden one stays hidden.
            if (box->hidden) reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
            return FALSE;
        case WM_PAINT:
            if (box->hidden) {
                ShowWindow(window, SW_HIDE);
                ValidateRect(window, nullptr);
            } else {
                Paint(*box, window);
            }
            return TRUE;
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_COMMAND:
        case WM_LBUTTONUP:
            box->remaining = 1;
            Tick(*box, window);
            return TRUE;
        case WM_TIMER: Tick(*box, window); return TRUE;
        default: return FALSE;
    }
}

template <class Char>
INT_PTR CALLBACK DisplayProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<INT_PTR>(FALSE, [&] { return DisplaySteps<Char>(window, message, wParam, lParam); });
}

template <class Char>
bool Display(Call& call) {
    Context& ctx = call.ctx;
    const int32_t seconds = std::clamp(call.Int(1), -kLongestSeconds, kLongestSeconds);
    DisplayBox<Char> box{ctx, Text<Char>(Truncate(call.Text<Char>(2), kLongestBoxLine)),
                         Text<Char>(Truncate(call.Text<Char>(3), kLongestDisplayText)),
                         (seconds == 0 ? 2 : std::abs(seconds)) * 1000, seconds < 0};
    INT_PTR shown = -1;
    {
        const UserInputAllowed input(ctx);
        ForceForeground(ctx, ctx.host.mainWindow);
        shown = UiDialogBoxParam<Char>(ctx, TAV_TEXT("TDISPLAY"), ctx.host.window, DisplayProcedure<Char>, &box);
    }
    return call.Return(shown == -1 ? 0 : box.remaining);
}

}  // namespace

// Exported for hosts that show the template themselves.
extern "C" INT_PTR CALLBACK CopyrightWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DisplayProcedure<char>(window, message, wParam, lParam);
}

extern const BuiltinTable kDisplayBuiltins = {
    {Keyword::Display, TAV_TWINS(Display)},
};

}  // namespace tav
