// The month calendar and the date-time picker: their value and range from "value|earliest|latest".
#include <commctrl.h>

#include "base/system_time.h"
#include "dialogs/controls.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"

namespace tav {
namespace {

constexpr size_t kMaxDateField = 2050;

// The classes are made ready once per dialog.
bool InitDateClasses(Context& ctx, bool& ready) {
    if (ready) return true;
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_DATE_CLASSES};
    if (!InitCommonControlsEx(&classes)) return ctx.Fail(Error::ControlNeedsCommonControls);
    ready = true;
    return true;
}

// A year written with two digits or fewer is widened as the date modes do.
std::optional<SYSTEMTIME> ParseDateField(std::string_view field, bool keepTime) {
    const auto parsed = ParseYmdHms(field, YmdMode::Syntax, false);
    if (!parsed) return std::nullopt;
    YmdHms time = *parsed;
    if (Trim(field.substr(0, field.find(':'))).size() <= 2) time.year += time.year < 50 ? 2000 : 1900;
    if (!keepTime) time.hour = time.minute = time.second = 0;
    // A number that the system's date record cannot hold would come out as another date.
    constexpr int32_t kLargest = 0xFFFF;
    if (std::max({time.year, time.month, time.day, time.hour, time.minute, time.second}) > kLargest)
        return std::nullopt;
    return SystemTimeOf(time);
}

std::vector<std::string> DateFields(std::string_view text) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 3) {
        const size_t bar = text.find('|', start);
        const std::string_view field = Trim(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        fields.emplace_back(field.substr(0, kMaxDateField));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return fields;
}

void SetCalendarColors(HWND picker, const ControlRecord& control) {
    if (control.textColor != -1) {
        SendMessageW(picker, DTM_SETMCCOLOR, MCSC_TEXT, control.textColor);
        SendMessageW(picker, DTM_SETMCCOLOR, MCSC_TITLETEXT, control.textColor);
    }
    if (control.backColor != -1) {
        SendMessageW(picker, DTM_SETMCCOLOR, MCSC_BACKGROUND, control.backColor);
        SendMessageW(picker, DTM_SETMCCOLOR, MCSC_MONTHBK, control.backColor);
    }
}

}  // namespace

std::string DateText(const Context& ctx, const SYSTEMTIME& time, bool withTime) {
    YmdHms fields = FieldsOf(time);
    if (!withTime) fields.hour = fields.minute = fields.second = 0;
    return FormatYmdHms(fields, ctx.options.fourDigitYears);
}

bool SetDateControlValue(Context& ctx, std::string_view text, ControlRecord& control) {
    const bool picker = control.kind == ControlKind::DateTime;
    if (!picker && control.kind != ControlKind::Calendar) return ctx.Fail(Error::Internal);
    const HWND window = control.window;
    const std::string_view rest = TrimLeft(text);
    if (rest.empty() && picker && (GetWindowLongW(window, GWL_STYLE) & DTS_SHOWNONE)) {
        SYSTEMTIME none{};  // the control wants an address even here
        SendMessageW(window, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&none));
        return true;
    }
    const auto fields = DateFields(rest);
    SYSTEMTIME times[3]{};
    bool given[3]{};
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].empty()) continue;
        const auto parsed = ParseDateField(fields[i], picker);
        if (!parsed) return DialogFail(ctx, Error::DialogBadTime, {}, fields[i]);
        times[i] = *parsed;
        given[i] = true;
        if (i > 0) continue;
        // The value is shown as soon as it is read; the limits wait for both.
        const LRESULT set =
            picker ? SendMessageW(window, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&times[0]))
                   : SendMessageW(window, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&times[0]));
        if (!set) return DialogFail(ctx, Error::DialogBadTime, {}, fields[0]);
    }
    const DWORD limits = (given[1] ? GDTR_MIN : 0) | (given[2] ? GDTR_MAX : 0);
    if (limits) {
        const LRESULT set =
            SendMessageW(window, picker ? DTM_SETRANGE : MCM_SETRANGE, limits, reinterpret_cast<LPARAM>(&times[1]));
        if (!set) return DialogFail(ctx, Error::DialogBadTime, {}, std::string(rest));
    }
    return true;
}

bool MeasureDateTimeControl(Context&, const ControlRecord& control, HWND window, SIZE& size) {
    std::wstring text;
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t part[kMaxDateField] = L"";
    if (!control.text.empty() && control.text.size() < kMaxDateField) {
        std::wstring datePicture, timePicture;
        bool quoted = false;
        for (const wchar_t c : control.text) {
            if (c == L'\'') quoted = !quoted;
            const bool timeLetter = !quoted && wcschr(L"Hhmst", c);
            (timeLetter ? timePicture : datePicture) += c;
        }
        if (GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, datePicture.c_str(), part, std::size(part))) text = part;
        if (!timePicture.empty() &&
            GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, timePicture.c_str(), part, std::size(part))) {
            text += part;
        }
    } else {
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        const bool filled =
            (style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT
                ? GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, part, std::size(part))
                : GetDateFormatW(LOCALE_USER_DEFAULT, style & DTS_LONGDATEFORMAT ? DATE_LONGDATE : DATE_SHORTDATE, &now,
                                 nullptr, part, std::size(part));
        if (!filled) return false;
        text = part;
    }
    if (text.size() < kMaxDateField - 1) text += L'W';

    const HDC dc = GetDC(window);
    if (!dc) return false;
    const HFONT font = control.font ? control.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    TEXTMETRICW metrics{};
    const bool measured = GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent) &&
                          GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    if (!measured) return false;
    size.cx =
        extent.cx + GetSystemMetrics(SM_CXVSCROLL) + (control.style & kCsCheckBox ? 5 * metrics.tmAveCharWidth : 0);
    size.cy = extent.cy * 3 / 2;
    return true;
}

bool CreateCalendar(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    if (!InitDateClasses(ctx, dialog.dateClassesReady)) return DialogFail(ctx, ctx.error.number);
    const DWORD style = BaseControlStyle(control, WS_CHILD | WS_BORDER | WS_TABSTOP);
    const HWND made = CreateControlWindow(dialog, 0, control, nullptr, style, window, index);
    if (!made) return ControlWindowFailed(ctx, "Calendar");
    SetDefaultGuiFont(made, control);
    control.window = made;
    SubclassControl(dialog, control, made, CalendarSubclassProc);
    std::wstring value;
    bool exists = false;
    if (!ReadControlVariable(ctx, control, value, exists, true)) return false;
    return !exists || value.empty() || SetDateControlValue(ctx, Narrow(value, ctx.options.codePage), control);
}

bool CreateDateTime(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.window) return true;
    Context& ctx = dialog.ctx;
    if (!InitDateClasses(ctx, dialog.dateTimeReady)) return DialogFail(ctx, ctx.error.number);
    const DWORD style = BaseControlStyle(control, WS_CHILD | WS_TABSTOP);
    const HWND made = CreateControlWindow(dialog, 0, control, nullptr, style, window, index);
    if (!made) return ControlWindowFailed(ctx, "DateTime");
    SetDefaultGuiFont(made, control);
    control.window = made;
    SubclassControl(dialog, control, made, DateTimeSubclassProc);
    std::wstring value;
    bool exists = false;
    if (!ReadControlVariable(ctx, control, value, exists)) return false;
    if (exists && !SetDateControlValue(ctx, Narrow(value, ctx.options.codePage), control)) return false;
    if (!control.text.empty() &&
        !SendMessageW(made, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(control.text.c_str()))) {
        DialogErrorW(ctx, Error::InvalidFormat, {}, control.text);
        return ctx.Fail(Error::InvalidFormat);
    }
    SetCalendarColors(made, control);
    if (control.font) SendMessageW(made, DTM_SETMCFONT, reinterpret_cast<WPARAM>(control.font), FALSE);
    if (SIZE needed{}; MeasureDateTimeControl(ctx, control, made, needed)) {
        SetWindowPos(made, nullptr, 0, 0, std::max<LONG>(needed.cx, control.width),
                     std::max<LONG>(needed.cy, control.height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
}

}  // namespace tav
