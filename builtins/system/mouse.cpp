// MouseInfo, MouseCoords, MouseMove, MouseClick and MouseClickBtn.
#include "builtins/system/mouse.h"

#include "base/text.h"
#include "builtins/system/window_search.h"
#include "engine/builtin.h"
#include "engine/message_pump.h"

namespace tav {
namespace {

// Reports the mouse position and buttons, moves the cursor and clicks, with many positions counted
// in thousandths of the screen. MouseCoords, MouseMove and MouseClickBtn resolve their window
// names through ResolveMouseTarget, which has already reported the error when it returns nothing.
// MouseClick instead takes what lies under the cursor, as found by GetMouseWindowInfo. Its single
// clicks go out as real input, while its double clicks and MouseClickBtn post messages to the
// window.
constexpr int kScreenUnits = 1000;

std::string TitleOf(HWND window) {
    if (!window) return {};
    const int length = GetWindowTextLengthA(window);
    std::string title(std::max(length, 0) + 1, '\0');
    title.resize(GetWindowTextA(window, title.data(), static_cast<int>(title.size())));
    return title;
}

std::string Pair(int64_t x, int64_t y) { return std::to_string(x) + ' ' + std::to_string(y); }

// GetParent gives the owner of a popup too, so the top level of a dialog is the window that owns
// it.
HWND TopLevel(HWND window) {
    while (const HWND parent = GetParent(window)) window = parent;
    return window;
}

bool Down(SHORT state) { return (state & 0x8000) != 0; }

// 4 left, 2 middle, 1 right.
int ButtonDigit(bool honourSwap) {
    // The digits add up: left and right held together give 5. This branch asks GetKeyState alone,
    // whose answer follows the messages the thread has taken from its queue.
    if (!honourSwap) {
        return (Down(GetKeyState(VK_LBUTTON)) ? 4 : 0) | (Down(GetKeyState(VK_MBUTTON)) ? 2 : 0) |
               (Down(GetKeyState(VK_RBUTTON)) ? 1 : 0);
    }
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    // GetAsyncKeyState reports physical buttons, GetKeyState logical ones. With the buttons
    // swapped, the logical left button is therefore looked up as VK_RBUTTON.
    const int physicalLeft = swapped ? VK_RBUTTON : VK_LBUTTON;
    const int physicalRight = swapped ? VK_LBUTTON : VK_RBUTTON;
    const bool left = Down(GetKeyState(VK_LBUTTON)) || Down(GetAsyncKeyState(physicalLeft));
    const bool middle = Down(GetKeyState(VK_MBUTTON)) || Down(GetAsyncKeyState(VK_MBUTTON));
    const bool right = Down(GetKeyState(VK_RBUTTON)) || Down(GetAsyncKeyState(physicalRight));
    return (left ? 4 : 0) | (middle ? 2 : 0) | (right ? 1 : 0);
}

// The title of the control under the cursor, looked for in the window under it, or in its parent. The owner of a
// popup is no parent here: its controls lie under the popup, not under the cursor.
std::string ControlTitle(HWND under, POINT cursor) {
    const bool isChild = (GetWindowLongA(under, GWL_STYLE) & WS_CHILD) != 0;
    const HWND container = GetWindow(under, GW_CHILD) ? under : isChild ? GetParent(under) : nullptr;
    if (container) {
        POINT client = cursor;
        ScreenToClient(container, &client);
        // ChildWindowFromPoint also finds disabled children, which WindowFromPoint passes over, so
        // a greyed control can still give its title.
        std::string title = TitleOf(ChildWindowFromPoint(container, client));
        if (!title.empty()) return title;
    }
    return TitleOf(under);
}

std::optional<std::string> MouseInfoText(int32_t request) {
    POINT cursor{};
    GetCursorPos(&cursor);
    const SIZE screen = ScreenSize();
    const HWND under = WindowFromPoint(cursor);
    const HWND top = under ? TopLevel(under) : nullptr;
    // The distance from a corner in thousandths of `scale`: a cursor at 880, a corner at 400 and a
    // scale of 1920 give 250. MulDiv rounds to the nearest number and gives -1 for a scale of 0.
    const auto relative = [&](POINT corner, SIZE scale) {
        return Pair(MulDiv(cursor.x - corner.x, kScreenUnits, scale.cx),
                    MulDiv(cursor.y - corner.y, kScreenUnits, scale.cy));
    };
    const auto clientCorner = [&] {
        POINT corner{};
        ClientToScreen(top, &corner);
        return corner;
    };
    switch (request) {
        case 0: return TitleOf(under);
        case 1: return TitleOf(top);
        case 2: return Pair(cursor.x * kScreenUnits / screen.cx, cursor.y * kScreenUnits / screen.cy);
        case 3: return Pair(cursor.x, cursor.y);
        case 4: return std::to_string(ButtonDigit(false));
        // Requests 5 and 7 measure from the client corner and the frame corner in thousandths of
        // the screen; 6 measures from the client corner in thousandths of the client area.
        case 5: return top ? relative(clientCorner(), screen) : "";
        case 6: {
            if (!top) return "";
            RECT client{};
            GetClientRect(top, &client);
            return relative(clientCorner(), {client.right, client.bottom});
        }
        case 7: {
            if (!top) return "";
            RECT frame{};
            GetWindowRect(top, &frame);
            return relative({frame.left, frame.top}, screen);
        }
        case 8: return std::to_string(ButtonDigit(true));
        case 9: {
            if (!top) return "";
            // Eight characters of prefix, eight hex digits and the terminator fill the 17 bytes
            // exactly. Window handles have 32 significant bits, so the cast loses nothing.
            char id[17];
            wsprintfA(id, "#WIN$ID#%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(top)));
            return id;
        }
        case 10: return under ? ControlTitle(under, cursor) : "";
        // Nothing stands for an unknown request, which MouseInfo turns into an error; a missing
        // window gives an empty text instead.
        default: return std::nullopt;
    }
}

bool MouseInfo(Call& call) {
    const auto text = MouseInfoText(call.Int(1));
    if (!text) return call.Fail(Error::MouseInfoBadRequest);
    return call.Return(*text);
}

// The parent and child that a script names, found once each. A parent id is taken as it stands.
struct MouseTarget {
    HWND parent = nullptr;
    HWND child = nullptr;
    // The window whose frame corner is the origin for MouseCoords and MouseMove: the child before
    // the parent, and the desktop when neither was named.
    HWND Reference() const { return child ? child : parent ? parent : GetDesktopWindow(); }
};

std::optional<MouseTarget> ResolveMouseTarget(Context& ctx, CStr parentTitle, CStr childTitle) {
    MouseTarget target;
    if (parentTitle.empty()) {
        if (!childTitle.empty()) return ctx.Fail(Error::MouseChildWithoutParent), std::nullopt;
        return target;
    }
    target.parent =
        IsWinId<char>(parentTitle) ? ParseWinId<char>(parentTitle, false) : FindWindowOnce<char>(ctx, parentTitle);
    // This also catches a search that found nothing, as IsWindow rejects null.
    if (!IsWindow(target.parent)) return ctx.Fail(Error::MouseParentNotFound), std::nullopt;
    if (!childTitle.empty()) {
        target.child = IsWinId<char>(childTitle) ? ParseWinId<char>(childTitle, false)
                                                 : FindChildByPattern<char>(ctx, target.parent, childTitle);
        if (!target.child) return ctx.Fail(Error::MouseChildNotFound), std::nullopt;
    }
    return target;
}

POINT Corner(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return {frame.left, frame.top};
}

bool MouseCoords(Call& call) {
    const auto target = ResolveMouseTarget(call.ctx, call.Str(1), call.Str(2));
    if (!target) return false;
    POINT cursor{};
    GetCursorPos(&cursor);
    const POINT corner = Corner(target->Reference());
    const SIZE screen = ScreenSize();
    return call.Return(Pair(MulDiv(cursor.x - corner.x, kScreenUnits, screen.cx),
                            MulDiv(cursor.y - corner.y, kScreenUnits, screen.cy)));
}

bool MouseMove(Call& call) {
    const auto target = ResolveMouseTarget(call.ctx, call.Str(3), call.Str(4));
    if (!target) return false;
    const SIZE screen = ScreenSize();
    const POINT corner = Corner(target->Reference());
    // On a screen 1920 pixels wide, 500 units from a window at x = 100 give 100 + 960 = 1060.
    const int x = corner.x + MulDiv(call.Int(1), screen.cx, kScreenUnits);
    const int y = corner.y + MulDiv(call.Int(2), screen.cy, kScreenUnits);
    SetCursorPos(static_cast<int16_t>(x), static_cast<int16_t>(y));
    return call.Return(1);
}

struct Button {
    DWORD down, up;
    WPARAM mk;
    UINT downMessage, upMessage, doubleMessage, ncDownMessage, ncDoubleMessage;
};

constexpr Button kLeft{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MK_LBUTTON,       WM_LBUTTONDOWN,
                       WM_LBUTTONUP,         WM_LBUTTONDBLCLK,   WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK};
constexpr Button kRight{MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, MK_RBUTTON,       WM_RBUTTONDOWN,
                        WM_RBUTTONUP,          WM_RBUTTONDBLCLK,    WM_NCRBUTTONDOWN, WM_NCRBUTTONDBLCLK};
constexpr Button kMiddle{MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, MK_MBUTTON,       WM_MBUTTONDOWN,
                         WM_MBUTTONUP,           WM_MBUTTONDBLCLK,     WM_NCMBUTTONDOWN, WM_NCMBUTTONDBLCLK};

enum ClickModifier : int32_t { kWithCtrl = 1, kWithShift = 2, kWithLeft = 4, kWithRight = 8, kWithMiddle = 0x10 };

const Button* ClickButton(int32_t type, bool& isDouble) {
    isDouble = type == 0x203 || type == 0x206 || type == 0x209;
    switch (type) {
        case 0x201:
        case 0x203: return &kLeft;
        case 0x204:
        case 0x206: return &kRight;
        case 0x207:
        case 0x209: return &kMiddle;
        default: return nullptr;
    }
}

void PostDoubleClick(const MouseWindow& window, const Button& button, WPARAM mk, POINT client) {
    const LPARAM clientPoint = MAKELPARAM(client.x, client.y);
    const LPARAM screenPoint = MAKELPARAM(window.cursor.x, window.cursor.y);
    // The hit test takes screen coordinates, and its answer decides between client and non-client
    // messages. Windows makes no double click out of posted messages, so the whole sequence is
    // posted: down, up, double, up. Outside the client area the down and double messages carry the
    // hit code and the screen point instead of the key state and the client point.
    const LRESULT hit = SendMessageA(window.target, WM_NCHITTEST, 0, screenPoint);
    if (hit == HTCLIENT) {
        PostMessageA(window.target, button.downMessage, mk, clientPoint);
        PostMessageA(window.target, button.upMessage, 0, clientPoint);
        PostMessageA(window.target, button.doubleMessage, mk, clientPoint);
        PostMessageA(window.target, button.upMessage, 0, clientPoint);
    } else {
        PostMessageA(window.target, button.ncDownMessage, hit, screenPoint);
        PostMessageA(window.target, button.upMessage, 0, clientPoint);
        PostMessageA(window.target, button.ncDoubleMessage, hit, screenPoint);
        PostMessageA(window.target, button.upMessage, 0, clientPoint);
    }
}

bool MouseClick(Call& call) {
    Context& ctx = call.ctx;
    bool isDouble = false;
    const Button* button = ClickButton(call.Int(1), isDouble);
    if (!button) return call.Fail(Error::MouseBadClickType);
    const int32_t modifiers = call.Int(2);
    DWORD down = button->down;
    DWORD up = button->up;
    WPARAM mk = button->mk;
    if (modifiers & kWithCtrl) mk |= MK_CONTROL;
    if (modifiers & kWithShift) mk |= MK_SHIFT;
    // Extra buttons go down and up together with the main one: type 0x201 with modifiers 8 presses
    // left and right at once.
    for (const auto& [bit, extra] : {std::pair{kWithLeft, &kLeft}, {kWithRight, &kRight}, {kWithMiddle, &kMiddle}}) {
        if (modifiers & bit) {
            down |= extra->down;
            up |= extra->up;
            mk |= extra->mk;
        }
    }
    // Taken before the activation below, which can change what lies under the cursor.
    const auto window = GetMouseWindowInfo();
    if (!window) return call.Fail(Error::MouseWindowUnknown);
    POINT client = window->cursor;
    ScreenToClient(window->target, &client);
    ActivateWindowOrPopup(ctx, window->owner);
    if (window->isControl) SendUnlessHung(window->target, WM_CHILDACTIVATE, 0, 0);
    // On this path Ctrl, Shift and the extra buttons show up only in `mk`; no key is pressed.
    if (isDouble) {
        PostDoubleClick(*window, *button, mk, client);
        return call.Return(1);
    }
    SendUnlessHung(window->target, WM_NCHITTEST, 0, MAKELPARAM(window->cursor.x, window->cursor.y));
    // mouse_event has no flags for keys, so Ctrl and Shift are really pressed before the click and
    // let go after it. A key left down would affect later input.
    if (modifiers & kWithCtrl) keybd_event(VK_CONTROL, 0, 0, 0);
    if (modifiers & kWithShift) keybd_event(VK_SHIFT, 0, 0, 0);
    // Without MOUSEEVENTF_MOVE the zero coordinates move nothing, and the click lands where the
    // cursor is.
    mouse_event(down | MOUSEEVENTF_ABSOLUTE, 0, 0, 0, 0);
    if (ctx.options.mouseClickDelay) Sleep(ctx.options.mouseClickDelay);
    mouse_event(up | MOUSEEVENTF_ABSOLUTE, 0, 0, 0, 0);
    if (modifiers & kWithCtrl) keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    if (modifiers & kWithShift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    return call.Return(1);
}

// A caption without its leading and trailing blanks and tabs, and without its ampersands.
std::string PlainCaption(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::string plain;
    // " &OK " becomes "OK". Both ampersands of a doubled one are dropped.
    for (const char c : text) {
        if (c != '&') plain += c;
    }
    while (!plain.empty() && (plain.back() == ' ' || plain.back() == '\t')) plain.pop_back();
    return plain;
}

// Looks at direct children in z-order, whatever their class, and takes the first match. The
// script's caption is compared as written, so it has to come without ampersands.
HWND FindButton(HWND container, const std::string& caption) {
    for (HWND child = GetWindow(container, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (lstrcmpiA(PlainCaption(TitleOf(child)).c_str(), caption.c_str()) == 0) return child;
    }
    return nullptr;
}

bool MouseClickBtn(Call& call) {
    Context& ctx = call.ctx;
    const auto target = ResolveMouseTarget(ctx, call.Str(1), call.Str(2));
    if (!target) return false;
    if (!target->parent) return call.Fail(Error::MouseButtonNotFound);
    const std::string caption(call.Str(3));
    // An empty caption would match the first child without a text.
    if (caption.empty()) return call.Fail(Error::MouseButtonNotFound);
    const HWND button = IsWinId<char>(caption) ? ParseWinId<char>(caption, false)
                                               : FindButton(target->child ? target->child : target->parent, caption);
    if (!IsWindow(button)) return call.Fail(Error::MouseButtonNotFound);
    ActivateWindowOrPopup(ctx, target->parent);
    if (target->child && IsWindowEnabled(target->child)) ActivateChild(target->child);
    // The click is posted straight to the button, for its point 0,0, so the cursor stays where it
    // is.
    PostMessageA(button, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(button, WM_LBUTTONUP, 0, 0);
    return call.Return(1);
}

bool Contains(HWND window, POINT point) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return PtInRect(&frame, point);
}

}  // namespace

SIZE ScreenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

std::optional<MouseWindow> GetMouseWindowInfo() {
    MouseWindow found{};
    GetCursorPos(&found.cursor);
    const HWND under = WindowFromPoint(found.cursor);
    if (!under) return std::nullopt;
    found.target = under;
    POINT client = found.cursor;
    ScreenToClient(under, &client);
    // A point of the client area that no child covers gives the window itself, and its siblings are searched alike.
    if (const HWND child = ChildWindowFromPoint(under, client)) {
        // The child found may be hidden or disabled. Its siblings are therefore tried from the top
        // of the z-order, and the first visible and enabled one under the cursor becomes the
        // target; if none fits, `under` stays the target.
        for (HWND sibling = GetWindow(child, GW_HWNDFIRST); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
            if (IsWindowVisible(sibling) && IsWindowEnabled(sibling) && Contains(sibling, found.cursor)) {
                found.target = sibling;
                found.isControl = true;
                break;
            }
        }
    }
    found.owner = nullptr;
    // Climbs to the highest usable window before the next hidden or disabled one. With parents
    // that are hidden, visible, visible and hidden, from the inside out, the first is passed over
    // and the third becomes the owner.
    for (HWND above = GetParent(found.target); above; above = GetParent(above)) {
        if (IsWindowVisible(above) && IsWindowEnabled(above)) {
            found.owner = above;
        } else if (found.owner) {
            break;
        }
    }
    // Without a usable parent the target stands for itself, so `owner` is not null in a result.
    if (!found.owner) found.owner = found.target;
    return found;
}

void SendMouseInput(LONG dx, LONG dy, DWORD data, DWORD flags) {
    if (g_system.osWin2000OrLater) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi = {dx, dy, data, flags, 0, 0};
        SendInput(1, &input, sizeof input);
    } else {
        mouse_event(flags, static_cast<DWORD>(dx), static_cast<DWORD>(dy), data, 0);
    }
}

int64_t AbsoluteMouseCoordinate(int64_t origin, int64_t units, int64_t screen) {
    // Pixels and thousandths are both brought to the 65,535 scale of absolute mouse input;
    // `screen` must not be 0. 500 units on 1920 pixels give 32767, and a rounding of 17 makes it
    // 32784. Scaled back, that is about 960.5, so pixel 960, where 32767 alone would fall just
    // short of it.
    int64_t value = origin * 65535 / screen + units * 65535 / kScreenUnits;
    const int64_t rounding = 32767 / screen;
    // The half pixel is added away from zero, because the divisions above cut toward zero.
    if (value > 0) return value + rounding;
    if (value < 0) return value - rounding;
    return units;  // a window left of the screen's edge can cancel the point out exactly
}

extern const BuiltinTable kMouseBuiltins = {
    {Keyword::MouseInfo, MouseInfo},   {Keyword::MouseCoords, MouseCoords},     {Keyword::MouseMove, MouseMove},
    {Keyword::MouseClick, MouseClick}, {Keyword::MouseClickBtn, MouseClickBtn},
};

}  // namespace tav
