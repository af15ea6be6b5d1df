// The SPINNER: an edit box with an up-down control as its partner, and the edit's filter that admits only an
// integer within the up-down's range.
#include <commctrl.h>

#include "base/number_text.h"
#include "dialogs/controls.h"
#include "dialogs/template.h"

namespace tav {
namespace {

constexpr int32_t kDefaultMinimum = -16383;
constexpr int32_t kDefaultMaximum = 16383;
constexpr int64_t kWidestRange = 32768;
constexpr int kClampReadLength = 36;

struct SpinnerRange {
    int32_t minimum = kDefaultMinimum;
    int32_t maximum = kDefaultMaximum;
    int32_t step = 1;
};

// "minimum|maximum|step", any of them left off from the end.
bool ParseRange(Context& ctx, const ControlRecord& control, std::string_view text, SpinnerRange& range) {
    int32_t* targets[] = {&range.minimum, &range.maximum, &range.step};
    size_t start = 0;
    for (int32_t* target : targets) {
        const size_t bar = text.find('|', start);
        const std::string_view field = Trim(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (!field.empty()) {
            if (!IsWholeNumberText(field)) return DialogFail(ctx, Error::SpinnerNotNumeric, control.variable, text);
            const int64_t value = StringToInt64(field);
            if (target != &range.step && (value < INT16_MIN || value > INT16_MAX)) {
                return DialogFail(ctx, Error::SpinnerRangeTooLarge, control.variable, text);
            }
            *target = static_cast<int32_t>(value);
        }
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    if (std::abs(static_cast<int64_t>(range.maximum) - range.minimum) >= kWidestRange) {
        return DialogFail(ctx, Error::SpinnerRangeTooLarge, control.variable, text);
    }
    return true;
}

HWND UpDownOf(HWND edit) {
    const HWND parent = GetParent(edit);
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = L"";
        GetClassNameW(child, className, std::size(className));
        if (_wcsicmp(className, UPDOWN_CLASSW) == 0 &&
            reinterpret_cast<HWND>(SendMessageW(child, UDM_GETBUDDY, 0, 0)) == edit) {
            return child;
        }
    }
    return nullptr;
}

std::wstring EditText(HWND edit, WNDPROC old) {
    const LRESULT length = CallWindowProcW(old, edit, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, 0);
    CallWindowProcW(old, edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    return text;
}

bool IsSign(wchar_t c) { return c == L'+' || c == L'-'; }

// Reads the text through the window, so that the clamp of WM_GETTEXT applies.
void ClampNow(HWND edit) {
    wchar_t text[kClampReadLength] = L"";
    SendMessageW(edit, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
}

LRESULT OnGetText(HWND edit, WNDPROC old, WPARAM size, LPARAM buffer) {
    const LRESULT answer = CallWindowProcW(old, edit, WM_GETTEXT, size, buffer);
    const std::wstring text = EditText(edit, old);
    const HWND upDown = UpDownOf(edit);
    if (text.empty() || !upDown) return answer;
    int lower = 0, upper = 0;
    SendMessageW(upDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    if (lower > upper) std::swap(lower, upper);
    const int64_t value = StringToInt64(text);
    if (value >= lower && value <= upper) return answer;
    const std::wstring clamped = ToWidth<wchar_t>(LongToString(value < lower ? lower : upper));
    CallWindowProcW(old, edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(clamped.c_str()));
    if (size == 0 || !buffer) return 0;
    const size_t copied = std::min<size_t>(clamped.size(), size - 1);
    wmemcpy(reinterpret_cast<wchar_t*>(buffer), clamped.c_str(), copied);
    reinterpret_cast<wchar_t*>(buffer)[copied] = 0;
    return static_cast<LRESULT>(copied);
}

LRESULT OnChar(HWND edit, WNDPROC old, WPARAM character, LPARAM flags) {
    const wchar_t c = static_cast<wchar_t>(character);
    DWORD start = 0, end = 0;
    CallWindowProcW(old, edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::wstring text = EditText(edit, old);
    const bool signed_ = !text.empty() && IsSign(text[0]);
    if (IsSign(c)) {
        if (signed_) {
            CallWindowProcW(old, edit, EM_SETSEL, 0, 1);
            return CallWindowProcW(old, edit, WM_CHAR, character, flags);
        }
        if (start == 0) return CallWindowProcW(old, edit, WM_CHAR, character, flags);
        CallWindowProcW(old, edit, EM_SETSEL, 0, 0);
        const LRESULT answer = CallWindowProcW(old, edit, WM_CHAR, character, flags);
        ClampNow(edit);
        return answer;
    }
    if (c >= L'0' && c <= L'9') {
        if (start == 0 && end == 0 && signed_) CallWindowProcW(old, edit, EM_SETSEL, 1, 1);
        const LRESULT answer = CallWindowProcW(old, edit, WM_CHAR, character, flags);
        ClampNow(edit);
        return answer;
    }
    if (c >= L' ') return 0;
    return CallWindowProcW(old, edit, WM_CHAR, character, flags);
}

// Only an integer is pasted, without its spaces; the clipboard itself is left as the user had it.
LRESULT OnPaste(HWND edit, WNDPROC old) {
    // The edit's own paste would refuse; the replacement below would not.
    if (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) return 0;
    std::wstring pasted;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(edit)) {
        if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
                pasted = text;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    std::erase(pasted, L' ');
    if (pasted.empty() || !IsWholeNumberText(Narrow(pasted))) return 0;
    if (IsSign(pasted[0])) {
        DWORD start = 0, end = 0;
        CallWindowProcW(old, edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const std::wstring text = EditText(edit, old);
        const bool signed_ = !text.empty() && IsSign(text[0]);
        if (start != 0 || (signed_ && end == 0)) return 0;
    }
    CallWindowProcW(old, edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
    ClampNow(edit);
    return 0;
}

LRESULT CALLBACK SpinnerSubclassProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* dialog = reinterpret_cast<DialogRecord*>(GetWindowLongPtrW(edit, GWLP_USERDATA));
    const int index = dialog ? GetDlgCtrlID(edit) - kControlIdBase : -1;
    if (!dialog || index < 0 || index >= dialog->Count()) return DefWindowProcW(edit, message, wParam, lParam);
    const WNDPROC old = (*dialog)[index].oldWindowProc;
    return Guarded<LRESULT>(0, [&] {
        switch (message) {
            case WM_GETTEXT: return OnGetText(edit, old, wParam, lParam);
            case WM_CHAR: return OnChar(edit, old, wParam, lParam);
            case WM_PASTE: return OnPaste(edit, old);
            case WM_CONTEXTMENU:  // the dialog shows the control's own menu
                if ((*dialog)[index].menu) return DefWindowProcW(edit, message, wParam, lParam);
                return CallWindowProcW(old, edit, message, wParam, lParam);
            default: return CallWindowProcW(old, edit, message, wParam, lParam);
        }
    });
}

}  // namespace

bool CreateSpinner(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    const std::wstring preset(TrimLeft(control.text));
    std::wstring rangeText;
    bool exists = false;
    if (!ReadControlVariable(ctx, control, rangeText, exists)) return false;
    SpinnerRange range;
    if (exists && !rangeText.empty() && !ParseRange(ctx, control, Narrow(rangeText, ctx.options.codePage), range)) {
        return false;
    }
    if (!preset.empty() && !IsWholeNumberText(Narrow(preset))) {
        DialogErrorW(ctx, Error::SpinnerBadPreselection, {}, preset);
        return ctx.Fail(Error::SpinnerBadPreselection);
    }

    if (!CreateEditBox(dialog, index, window)) return false;
    const HWND edit = std::exchange(control.window, nullptr);
    DWORD style = WS_CHILD | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
    ControlWindowStyle(style, control.style & (kCsInvisible | kCsDisabled), control.kind);
    // In 64 bits: a far position and a large width together pass what an int holds.
    const int left = SaturatedInt32(int64_t{control.x} + control.width - control.width / 3);
    const HWND upDown =
        CreateWindowExW(WS_EX_CLIENTEDGE, UPDOWN_CLASSW, nullptr, style, left, control.y, control.width / 3,
                        control.height, window, IntToPointer<HMENU>(index + kControlIdBase), OwnModule(), nullptr);
    if (!upDown) {
        DestroyWindow(edit);
        return ControlWindowFailed(ctx, "Spinner");
    }
    control.window = upDown;
    SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageW(upDown, UDM_SETRANGE, 0, MAKELPARAM(range.maximum, range.minimum));
    UDACCEL accel{0, static_cast<UINT>(range.step)};
    SendMessageW(upDown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
    const int32_t position = preset.empty() ? range.minimum : StringToLong(preset);
    SendMessageW(upDown, UDM_SETPOS, 0, MAKELPARAM(position, 0));

    SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dialog));
    control.oldWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SpinnerSubclassProc)));
    return true;
}

}  // namespace tav
