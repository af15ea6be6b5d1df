// DialogProcOptions: which events reach the procedure, the timer, the busy state, background, system menu and title,
// and the lookups between control names, numbers and windows.
#include "dialogs/controls.h"
#include "dialogs/dialog_window.h"
#include "dialogs/live_requests.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"
#include "engine/conversions.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

std::optional<int32_t> IntegerOf(Context& ctx, const Value& value) {
    ScopedCell copy(ctx);
    if (!CopyValue(ctx, value, copy) || !ConvertToInt(ctx, copy, true)) return std::nullopt;
    return copy.integer;
}

LRESULT SetSystemMenu(DialogRecord& dialog, HWND window, int32_t setting) {
    const int32_t previous = dialog.systemMenu;
    if (setting == -1) return previous;
    constexpr DWORD kAll = WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    constexpr DWORD kAllExtended = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    DWORD style = 0, extended = 0;
    switch (setting) {
        case 0: break;
        case 1: style = WS_SYSMENU; break;
        case 2:
            style = WS_SYSMENU | WS_MINIMIZEBOX;
            extended = kAllExtended;
            break;
        case 3: style = WS_SYSMENU | WS_MAXIMIZEBOX; break;
        default:
            style = kAll;
            extended = kAllExtended;
            break;
    }
    SetWindowLongW(window, GWL_STYLE, (GetWindowLongW(window, GWL_STYLE) & ~kAll) | style);
    SetWindowLongW(window, GWL_EXSTYLE, (GetWindowLongW(window, GWL_EXSTYLE) & ~kAllExtended) | extended);
    dialog.systemMenu = setting;
    if (previous == 0 && !SendMessageW(window, WM_GETICON, ICON_BIG, 0)) {
        if (const HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"MYICON"))
            SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    }
    if (IsWindowVisible(window)) RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_NOCHILDREN | RDW_INVALIDATE);
    return previous;
}

LRESULT Title(DialogRecord& dialog, HWND window, ValueCell& argument) {
    Context& ctx = dialog.ctx;
    wchar_t caption[256] = L"";
    GetWindowTextW(window, caption, 256);
    dialog.caption = caption;
    const bool onlyAsks = argument.flags == VF_INT && argument.integer == -1;
    std::wstring title;
    if (!onlyAsks) {
        const auto text = ValueText<wchar_t>(ctx, argument);
        if (!text) return DialogFail(ctx, ctx.Failed() ? ctx.error.number : Error::NotConvertibleToString);
        title = text->substr(0, 255);
    }
    if (!SetText(ctx, argument, std::wstring_view(dialog.caption))) return DialogFail(ctx, Error::OutOfStringMemory);
    if (!onlyAsks) {
        dialog.caption = title;
        SetWindowTextW(window, title.c_str());
    }
    return 1;
}

LRESULT Background(DialogRecord& dialog, HWND window, ValueCell& argument) {
    Context& ctx = dialog.ctx;
    const bool isInteger = argument.Has(VF_INT) && !argument.Has(kTextForms | VF_FLOAT | VF_ARRAY | VF_VARIANT);
    if (isInteger && argument.integer != -1) return DialogFail(ctx, Error::DialogBadColor);
    std::string text;
    if (!isInteger) {
        const auto narrow = ValueText<char>(ctx, argument);
        if (!narrow) return DialogFail(ctx, ctx.Failed() ? ctx.error.number : Error::NotConvertibleToString);
        text = *narrow;
    }
    const bool onlyAsks = isInteger || text == "-1";
    const std::string previous = dialog.backText.empty() ? "DEFAULT" : dialog.backText;
    if (!SetText(ctx, argument, std::string_view(previous))) return DialogFail(ctx, Error::OutOfStringMemory);
    if (!onlyAsks && !SetDialogBackground(dialog, text, window)) return 0;
    return 1;
}

// Options 1004 to 1007, for 6.2 dialogs.
LRESULT ControlLookup(DialogRecord& dialog, int32_t option, ValueCell& argument) {
    Context& ctx = dialog.ctx;
    if (dialog.Is61()) return DialogFail(ctx, Error::DialogBadRequest, {}, Format("--> %d", option));
    int index = 0;
    switch (option) {
        case kOptionControlName: {
            const auto number = IntegerOf(ctx, argument);
            if (!number) return DialogFail(ctx, Error::DialogNumberExpected);
            for (int at = 0; at < dialog.Count(); ++at) {
                if (dialog[at].number != *number) continue;
                if (!SetText(ctx, argument, std::string_view(dialog[at].name)))
                    return DialogFail(ctx, Error::OutOfStringMemory);
                return 1;
            }
            return DialogFail(ctx, Error::DialogBadControlNumber, {}, Format("--> %d", *number));
        }
        case kOptionControlNumber: {
            const ControlRecord* control = FindDialogControl(ctx, dialog, argument, index, 3);
            return control ? control->number : 0;
        }
        case kOptionControlWindow: {
            const ControlRecord* control = FindDialogControl(ctx, dialog, argument, index, 3);
            if (!control) return 0;
            if (!control->window) return DialogFail(ctx, Error::DialogRequestUnsupported);
            return PointerToInt(control->window);
        }
        default: {
            const auto value = IntegerOf(ctx, argument);
            if (!value) return DialogFail(ctx, Error::DialogNumberExpected);
            if (*value != -1) return DialogFail(ctx, Error::InvalidValue, {}, Format("--> %d", *value));
            if (!dialog.resizable) {
                RECT client{};
                GetClientRect(dialog.window ? dialog.window : nullptr, &client);
                const LONG units = GetDialogBaseUnits();
                dialog.clientWidthDu = MulDiv(client.right, 4, LOWORD(units));
                dialog.clientHeightDu = MulDiv(client.bottom, 8, HIWORD(units));
            }
            if (!SetText(ctx, argument, Format("%d %d", dialog.clientWidthDu, dialog.clientHeightDu)))
                return DialogFail(ctx, Error::OutOfStringMemory);
            return 1;
        }
    }
}

}  // namespace

LRESULT ProcessDialogProcOptions(DialogRecord& dialog, HWND window, int32_t option, ValueCell& argument) {
    Context& ctx = dialog.ctx;
    // The events switched on and off here; the timer takes an interval instead, and COM events are not among them.
    const auto between = [option](DialogEvent first, DialogEvent last) {
        return option >= static_cast<int32_t>(first) && option <= static_cast<int32_t>(last);
    };
    const bool isEvent = option == static_cast<int32_t>(DialogEvent::Init) ||
                         between(DialogEvent::PushButton, DialogEvent::ItemBoxDoubleClick) ||
                         between(DialogEvent::MenuItemSelect, DialogEvent::DateTimeChange);
    if (isEvent || option == static_cast<int32_t>(DialogEvent::Timer) || option == kOptionDisable ||
        option == kOptionSystemMenu) {
        const auto value = IntegerOf(ctx, argument);
        if (!value) return DialogFail(ctx, Error::DialogNumberExpected);
        if (isEvent) {
            if ((dialog.Is61() && option >= static_cast<int32_t>(DialogEvent::MenuItemSelect)) ||
                (option == static_cast<int32_t>(DialogEvent::Resize) && !dialog.resizable))
                return DialogFail(ctx, Error::DialogBadRequest, {}, Format("--> %d", option));
            const int32_t previous = dialog.eventEnabled[option];
            if (*value != -1) dialog.eventEnabled[option] = *value;
            return previous;
        }
        if (option == kOptionDisable) {
            const int32_t previous = dialog.busyState;
            if (*value != -1) {
                dialog.busyState = *value;
                SetDialogEnabled(*value == 0, ctx, window);
            }
            return previous;
        }
        if (option == kOptionSystemMenu) return SetSystemMenu(dialog, window, *value);
        int32_t& interval = dialog.eventEnabled[static_cast<int>(DialogEvent::Timer)];
        const int32_t previous = interval;
        if (*value > 0) {
            if (!SetTimer(window, kDialogTimerId, static_cast<UINT>(*value), nullptr))
                return DialogFail(ctx, Error::DialogTimerFailed);
        } else if (*value == 0 && previous > 0) {
            KillTimer(window, kDialogTimerId);
        }
        if (*value != -1) interval = *value;
        return previous;
    }
    switch (option) {
        case kOptionBackground: return Background(dialog, window, argument);
        case kOptionTitle: return Title(dialog, window, argument);
        case kOptionControlName:
        case kOptionControlNumber:
        case kOptionControlWindow:
        case kOptionClientSize: return ControlLookup(dialog, option, argument);
        default: return DialogFail(ctx, Error::DialogBadRequest, {}, Format("--> %d", option));
    }
}

}  // namespace tav
