// Push buttons and picture buttons paint themselves: the frame, the face in the control's colour, the text or the
// picture, the shield, the default look and the focus. Their subclass keeps the text, state and default look in the
// record, so that the native button never draws over them.
#include "dialogs/painting.h"

#include "dialogs/controls.h"

namespace tav {
namespace {

using enum ControlKind;

enum StateBits : int32_t { kStateFocus = 1, kStatePressed = 2 };

struct Faces {
    RECT frame;
    RECT face;
    bool asDefault;
};

// The frame, less a pixel on each side for the default look, and the face inside the system's edge.
Faces Measure(HWND button, const ControlRecord& control) {
    Faces faces{};
    GetClientRect(button, &faces.frame);
    faces.asDefault =
        (control.state & kButtonDefault) && IsWindowEnabled(button) && GetForegroundWindow() == GetParent(button);
    if (faces.asDefault) InflateRect(&faces.frame, -1, -1);
    faces.face = faces.frame;
    InflateRect(&faces.face, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    return faces;
}

bool DrawFrame(HDC dc, HWND button, const ControlRecord& control, RECT frame) {
    UINT state = DFCS_BUTTONPUSH;
    if (!IsWindowEnabled(button)) state |= DFCS_INACTIVE;
    if (control.state & kStatePressed) state |= DFCS_PUSHED;
    if (control.style & kCsFlat) state |= DFCS_FLAT;
    return DrawFrameControl(dc, &frame, DFC_BUTTON, state);
}

void DrawDefaultFrame(HDC dc, const RECT& frame) {
    RECT outer = frame;
    InflateRect(&outer, 1, 1);
    FrameRect(dc, &outer, GetSysColorBrush(COLOR_BTNTEXT));
}

// The text without its "&" marks ("&&" stays one), centred in the rectangle.
RECT MeasureButtonText(HDC dc, std::wstring_view text, const RECT& area) {
    std::wstring shown;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == L'&' && at + 1 < text.size()) ++at;
        shown += text[at];
    }
    SIZE extent{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
    const int x = area.left + (area.right - area.left - extent.cx) / 2 + GetSystemMetrics(SM_CXEDGE);
    const int y = area.top + (area.bottom - area.top - extent.cy) / 2 + GetSystemMetrics(SM_CYEDGE);
    return {x, y, x + extent.cx, y + extent.cy};
}

// IDI_SHIELD, in its wide form.
HICON ShieldIcon() {
    static const HICON icon =
        static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32518), IMAGE_ICON, 0, 0, LR_SHARED));
    return icon;
}

void PaintCommon(HWND button, ControlRecord& control, Context* ctx) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(button, &paint);
    if (!dc) return;
    Faces faces = Measure(button, control);
    const bool picture = ctx != nullptr;
    const bool flat = control.style & kCsFlat;
    const bool pressed = control.state & kStatePressed;
    const bool enabled = IsWindowEnabled(button);
    if (!DrawFrame(dc, button, control, faces.frame)) {
        EndPaint(button, &paint);
        return;
    }
    if (picture && flat) faces.face = faces.frame;
    const bool moves = pressed && !(picture && flat);
    if (moves) OffsetRect(&faces.face, 1, 1);

    RECT textArea{};
    if (picture) {
        RECT area = faces.face;
        const int saved = SaveDC(dc);
        if (faces.asDefault) IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        DrawDibPicture(*ctx, dc, &area, control.picture.get(), control.palette, control.drawDib);
        RestoreDC(dc, saved);
        if (!enabled) InvertRect(dc, &faces.face);
    } else {
        const HBRUSH brush = control.backBrush ? control.backBrush.get() : GetSysColorBrush(COLOR_BTNFACE);
        FillRect(dc, flat ? &faces.frame : &faces.face, brush);
        const HGDIOBJ old =
            SelectObject(dc, control.font ? control.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        SetBkMode(dc, TRANSPARENT);
        const int32_t color =
            control.textColor == -1 ? static_cast<int32_t>(GetSysColor(COLOR_BTNTEXT)) : control.textColor;
        SetTextColor(dc, enabled ? static_cast<COLORREF>(color) : GetSysColor(COLOR_GRAYTEXT));
        textArea = MeasureButtonText(dc, control.text, faces.face);
        if (!enabled) {
            const int saved = SaveDC(dc);
            IntersectClipRect(dc, faces.face.left, faces.face.top, faces.face.right, faces.face.bottom);
            DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(control.text.c_str()),
                       static_cast<WPARAM>(control.text.size()), textArea.left, textArea.top,
                       textArea.right - textArea.left, textArea.bottom - textArea.top, DST_PREFIXTEXT | DSS_DISABLED);
            RestoreDC(dc, saved);
        } else {
            RECT area = faces.face;
            if (faces.asDefault) InflateRect(&area, 1, 1);
            DrawTextW(dc, control.text.c_str(), static_cast<int>(control.text.size()), &area,
                      DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
        SelectObject(dc, old);
    }
    if ((control.style & kCsShield) && g_system.osVistaOrLater) {
        if (picture) {
            // At the face's left edge, an eighth of its height down, three quarters of its height in size.
            const int height = faces.face.bottom - faces.face.top;
            const int size = std::min({height * 3 / 4, height, static_cast<int>(faces.face.right - faces.face.left)});
            if (const HICON icon = ShieldIcon(); icon && size > 0)
                DrawIconEx(dc, faces.face.left, faces.face.top + height / 8, icon, size, size, 0, nullptr, DI_NORMAL);
        } else {
            DrawShieldIcon(dc, faces.face, textArea.left, textArea.top, textArea.bottom - textArea.top);
        }
    }
    if (control.state & kStateFocus) {
        RECT focus = faces.face;
        if (moves) OffsetRect(&focus, -1, -1);
        const int inset = picture ? 2 : 1;
        InflateRect(&focus, -inset, -inset);
        DrawFocusRect(dc, &focus);
    }
    if (faces.asDefault) DrawDefaultFrame(dc, faces.frame);
    EndPaint(button, &paint);
}

ControlRecord* RecordOfButton(HWND window, DialogRecord*& dialog) {
    dialog = reinterpret_cast<DialogRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!dialog) return nullptr;
    const int index = GetDlgCtrlID(window) - kControlIdBase;
    return index >= 0 && index < dialog->Count() ? &(*dialog)[index] : nullptr;
}

bool HasPicture(const ControlRecord& control) { return control.kind == PictureButton && control.picture; }

void SetDefaultLook(HWND window, bool on) {
    SendMessageW(window, BM_SETSTYLE, on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

LRESULT OnSetFocus(DialogRecord& dialog, ControlRecord& control, HWND window, WPARAM wParam, LPARAM lParam) {
    control.state |= kStateFocus;
    ControlRecord* other = dialog.defaultButton;
    if (other && other != &control && other->window) SetDefaultLook(other->window, false);
    if (!(control.state & kButtonDefault)) SetDefaultLook(window, true);
    InvalidateRect(window, nullptr, FALSE);
    return CallWindowProcW(control.oldWindowProc, window, WM_SETFOCUS, wParam, lParam);
}

LRESULT OnKillFocus(DialogRecord& dialog, ControlRecord& control, HWND window, WPARAM wParam, LPARAM lParam) {
    control.state &= ~kStateFocus;
    ControlRecord* other = dialog.defaultButton;
    const HWND next = reinterpret_cast<HWND>(wParam);
    const bool toButton = next && SendMessageW(next, DLGM_IDENTIFY, 0, 0) == DLGM_IDENTIFY;
    if (other && other != &control && !toButton && other->window) SetDefaultLook(other->window, true);
    if (other != &control) SetDefaultLook(window, false);
    return CallWindowProcW(control.oldWindowProc, window, WM_KILLFOCUS, wParam, lParam);
}

LRESULT OnGetText(const ControlRecord& control, WPARAM size, LPARAM buffer) {
    if (size == 0 || !buffer) return 0;
    const size_t copied = std::min<size_t>(control.text.size(), size - 1);
    auto* target = reinterpret_cast<wchar_t*>(buffer);
    wmemcpy(target, control.text.c_str(), copied);
    target[copied] = 0;
    return static_cast<LRESULT>(copied);
}

}  // namespace

void PaintPushButton(HWND button, ControlRecord& control) { PaintCommon(button, control, nullptr); }

void PaintPictureButton(Context& ctx, HWND button, ControlRecord& control) { PaintCommon(button, control, &ctx); }

void DrawShieldIcon(HDC dc, const RECT& area, int x, int y, int size) {
    const HICON icon = ShieldIcon();
    if (!icon) return;
    const int height = area.bottom - area.top, width = area.right - area.left;
    size = std::min({size + (y - static_cast<int>(area.top)), height, width});
    if (size <= 0) return;
    int left = x - size - 1;
    if (left < area.left) left = area.left;
    int top = (area.top + y) / 2;
    if (top + size > area.bottom) top = area.top;
    DrawIconEx(dc, left, top, icon, size, size, 0, nullptr, DI_NORMAL);
}

LRESULT CALLBACK PushButtonSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<LRESULT>(0, [&]() -> LRESULT {
        DialogRecord* dialog = nullptr;
        ControlRecord* control = RecordOfButton(window, dialog);
        if (!control || !control->oldWindowProc) return DefWindowProcW(window, message, wParam, lParam);
        const WNDPROC old = control->oldWindowProc;
        switch (message) {
            case WM_SETFOCUS: return OnSetFocus(*dialog, *control, window, wParam, lParam);
            case WM_KILLFOCUS: return OnKillFocus(*dialog, *control, window, wParam, lParam);
            case WM_SETTEXT: {
                const auto* text = reinterpret_cast<const wchar_t*>(lParam);
                control->text = text ? text : L"";
                if (!HasPicture(*control)) InvalidateRect(window, nullptr, FALSE);
                return 1;
            }
            case WM_ERASEBKGND: return 1;
            case WM_GETTEXT: return OnGetText(*control, wParam, lParam);
            case WM_GETTEXTLENGTH: return static_cast<LRESULT>(control->text.size());
            case WM_PAINT:
                if (HasPicture(*control)) {
                    PaintPictureButton(dialog->ctx, window, *control);
                } else {
                    PaintPushButton(window, *control);
                }
                return 0;
            case BM_SETSTATE: {
                const int32_t before = control->state;
                if (wParam) {
                    control->state |= kStatePressed;
                } else {
                    control->state &= ~kStatePressed;
                }
                if (before != control->state) InvalidateRect(window, nullptr, FALSE);
                return CallWindowProcW(old, window, message, wParam, lParam);
            }
            case BM_SETSTYLE: {
                if ((wParam & 0xF) == BS_DEFPUSHBUTTON) {
                    control->state |= kButtonDefault;
                } else if (control->state & kButtonDefault) {
                    control->state &= ~kButtonDefault;
                } else {
                    return 0;
                }
                if (lParam) InvalidateRect(window, nullptr, FALSE);
                return 0;
            }
            case DLGM_IDENTIFY: return DLGM_IDENTIFY;
            default: return CallWindowProcW(old, window, message, wParam, lParam);
        }
    });
}

}  // namespace tav
