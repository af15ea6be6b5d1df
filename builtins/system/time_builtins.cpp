// The date and time built-ins: the clock in the user's form or as year:month:day:hour:minute:second, calendar
// arithmetic, day numbers, pictures, and the waits, during which the host's window messages keep flowing.
#include "builtins/system/time_builtins.h"
#include "base/system_time.h"
#include "engine/message_pump.h"
#include "engine/messages.h"
#include "engine/system_info.h"

namespace tav {
namespace {

constexpr size_t kLocaleTextSize = 40;
constexpr size_t kPictureSize = 2050;

bool FourDigits(const Call& call) { return call.ctx.options.fourDigitYears; }

SYSTEMTIME LocalNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}

std::string IniText(const char* key, const char* fallback) {
    char text[64];
    GetProfileStringA("intl", key, fallback, text, sizeof text);
    return text;
}

}  // namespace

std::string IniDateAndTime(const SYSTEMTIME& t) {
    const int dateOrder = GetProfileIntA("intl", "iDate", 0);
    const int clock24 = GetProfileIntA("intl", "iTime", 0);
    const char dateSeparator = IniText("sDate", "/")[0];
    const char timeSeparator = IniText("sTime", ":")[0];
    const bool longYear = IniText("sShortDate", "M/d/yy").find("yyy") != std::string::npos;
    const std::string year = longYear ? Format("%d", t.wYear) : Format("%02d", t.wYear % 100);
    const std::string date =
        dateOrder == 0   ? Format("%2d%c%02d%c%s", t.wMonth, dateSeparator, t.wDay, dateSeparator, year.c_str())
        : dateOrder == 1 ? Format("%2d%c%02d%c%s", t.wDay, dateSeparator, t.wMonth, dateSeparator, year.c_str())
                         : Format("%s%c%02d%c%02d", year.c_str(), dateSeparator, t.wMonth, dateSeparator, t.wDay);
    int hour = t.wHour;
    if (clock24 != 1) hour = hour % 12 == 0 ? 12 : hour % 12;
    const std::string time = Format("%2d%c%02d%c%02d", hour, timeSeparator, t.wMinute, timeSeparator, t.wSecond);
    if (clock24 == 1) return date + ' ' + time;
    return date + ' ' + time + ' ' + IniText(t.wHour < 12 ? "s1159" : "s2359", t.wHour < 12 ? "AM" : "PM");
}

std::string TimeDate(Context&, bool asYmdHms, bool fourDigitYears) {
    const SYSTEMTIME now = LocalNow();
    if (asYmdHms) return FormatYmdHms(FieldsOf(now), fourDigitYears);
    const std::string names = LoadMyString(Msg::DayNames);
    const std::string day = names.size() >= size_t(3 * now.wDayOfWeek + 3) ? names.substr(3 * now.wDayOfWeek, 3) : "";
    char date[kLocaleTextSize], time[kLocaleTextSize];
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, sizeof date) &&
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, sizeof time)) {
        return day + ' ' + date + ' ' + time;
    }
    return day + ' ' + IniDateAndTime(now);
}

namespace {

bool DateTimeNow(Call& call) { return call.Return(TimeDate(call.ctx, false, FourDigits(call))); }

bool TimeYmdHms(Call& call) { return call.Return(TimeDate(call.ctx, true, FourDigits(call))); }

bool GetExactTime(Call& call) {
    const SYSTEMTIME now = LocalNow();
    const char separator = IniText("sTime", ":")[0];
    return call.Return(Format("%02d%c%02d%c%02d%c%02d", now.wHour, separator, now.wMinute, separator, now.wSecond,
                              separator, now.wMilliseconds / 10));
}

bool TimeAdd(Call& call) {
    const auto sum = TimeAddCore(call.Str(1), call.Str(2), FourDigits(call));
    return sum ? call.Return(*sum) : call.Fail(Error::TimeAddFailed);
}

bool TimeSubtract(Call& call) {
    const auto difference = TimeSubtractCore(call.Str(1), call.Str(2), FourDigits(call));
    return difference ? call.Return(*difference) : call.Fail(Error::TimeSubtractFailed);
}

bool TimeDiff(Call& call) {
    const auto interval = TimeDiffCore(call.Str(1), call.Str(2), FourDigits(call));
    return interval ? call.Return(*interval) : call.Fail(Error::TimeSubtractFailed);
}

int32_t DayNumberOf(const YmdHms& t) { return YmdToDayNumber(t.year, t.month, t.day); }

bool TimeDiffDays(Call& call) {
    const auto first = ParseYmdHms(call.Str(1), YmdMode::DateTime, true);
    const auto second = ParseYmdHms(call.Str(2), YmdMode::DateTime, true);
    if (!first || !second) return call.Fail(Error::TimeDiffBadValue);
    return call.Return(DayNumberOf(*first) - DayNumberOf(*second));
}

bool TimeDiffSecs(Call& call) {
    constexpr int32_t kMaxDays = 22000;
    const auto first = ParseYmdHms(call.Str(1), YmdMode::DateTime, true);
    const auto second = ParseYmdHms(call.Str(2), YmdMode::DateTime, true);
    if (!first || !second) return call.Fail(Error::TimeDiffBadValue);
    const int64_t days = int64_t(DayNumberOf(*first)) - DayNumberOf(*second);
    if (days > kMaxDays || days < -kMaxDays) return call.Fail(Error::TimeDiffOutOfRange);
    const int64_t hours = days * 24 + first->hour - second->hour;
    const int64_t minutes = hours * 60 + first->minute - second->minute;
    return call.Return(static_cast<int32_t>(minutes * 60 + first->second - second->second));
}

bool TimeJulianDay(Call& call) {
    const auto date = ParseYmdHms(call.Str(1), YmdMode::Date, true);
    return date ? call.Return(DayNumberOf(*date)) : call.Fail(Error::TimeBadValue);
}

bool TimeJulToYmd(Call& call) {
    const int32_t dayNumber = call.Int(1);
    if (dayNumber <= 0) return call.Fail(Error::BadJulianDate);
    YmdHms date = DayNumberToYmd(dayNumber);
    date.year %= 10000;
    return call.Return(FormatYmdHms({date.year, date.month, date.day}, FourDigits(call)));
}

// ---- Pictures

std::wstring LocaleText(LCTYPE type) {
    wchar_t text[128];
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, std::size(text));
    return length > 0 ? std::wstring(text, length - 1) : std::wstring();
}

// One run of a picture letter, as the C library's strftime would have been told: the directive's letter and
// whether it drops the leading zero.
struct Directive {
    char letter;
    bool noZero;
};

std::optional<Directive> DirectiveOf(wchar_t letter, size_t run) {
    switch (letter) {
        case 'd':
            return run == 1   ? Directive{'d', true}
                   : run == 2 ? Directive{'d', false}
                              : Directive{run == 3 ? 'a' : 'A', false};
        case 'M':
            return run == 1   ? Directive{'m', true}
                   : run == 2 ? Directive{'m', false}
                              : Directive{run == 3 ? 'b' : 'B', false};
        case 'y': return Directive{run <= 2 ? 'y' : 'Y', false};
        case 'h': return Directive{'I', run == 1};
        case 'H': return Directive{'H', run == 1};
        case 'm': return Directive{'M', run == 1};
        case 's': return Directive{'S', run == 1};
        case 't': return Directive{'p', false};
        default: return std::nullopt;
    }
}

struct Piece {
    std::optional<Directive> directive;
    std::wstring text;  // when there is no directive
};

struct Picture {
    std::vector<Piece> pieces;
    bool dateLetters = false;
    bool timeLetters = false;
    size_t formatLength = 0;  // of the strftime format it stands for
};

// Stops as soon as the format has passed `limit`: the caller refuses the picture then, and a picture of a million
// characters costs no more than one of a few thousand.
Picture ReadPicture(std::wstring_view picture, size_t limit) {
    Picture result;
    for (size_t at = 0; at < picture.size() && result.formatLength <= limit;) {
        const wchar_t c = picture[at];
        if (c == '\'') {
            std::wstring quoted;
            for (++at; at < picture.size(); ++at) {
                if (picture[at] != '\'') {
                    quoted += picture[at];
                } else if (at + 1 < picture.size() && picture[at + 1] == '\'') {
                    quoted += '\'';
                    ++at;
                } else {
                    ++at;
                    break;
                }
            }
            for (const wchar_t q : quoted) result.formatLength += q == '%' ? 2 : 1;
            result.pieces.push_back({std::nullopt, quoted});
            continue;
        }
        // Only a picture letter takes its whole run; any other character stands for itself alone.
        size_t run = 1;
        if (DirectiveOf(c, 1)) {
            while (at + run < picture.size() && picture[at + run] == c) ++run;
        }
        if (const auto directive = DirectiveOf(c, run)) {
            (c == 'd' || c == 'M' || c == 'y' ? result.dateLetters : result.timeLetters) = true;
            result.formatLength += directive->noZero ? 3 : 2;
            result.pieces.push_back({directive, {}});
            at += run;
        } else {
            result.formatLength += c == '%' ? 2 : 1;
            result.pieces.push_back({std::nullopt, std::wstring(1, c)});
            ++at;
        }
    }
    return result;
}

std::wstring Number(int value, bool noZero) { return Widen(Format(noZero ? "%d" : "%02d", value)); }

std::wstring Expand(const Directive& directive, const YmdHms& t, int32_t weekday) {
    static constexpr LCTYPE kDays = LOCALE_SDAYNAME1, kShortDays = LOCALE_SABBREVDAYNAME1;
    const int dayIndex = (weekday + 6) % 7;  // the locale's lists begin with Monday
    switch (directive.letter) {
        case 'd': return Number(t.day, directive.noZero);
        case 'a': return LocaleText(kShortDays + dayIndex);
        case 'A': return LocaleText(kDays + dayIndex);
        case 'm': return Number(t.month, directive.noZero);
        case 'b': return LocaleText(LOCALE_SABBREVMONTHNAME1 + t.month - 1);
        case 'B': return LocaleText(LOCALE_SMONTHNAME1 + t.month - 1);
        case 'y': return Number(t.year % 100, false);
        case 'Y': return Widen(Format("%d", t.year));
        case 'I': return Number(t.hour % 12 == 0 ? 12 : t.hour % 12, directive.noZero);
        case 'H': return Number(t.hour, directive.noZero);
        case 'M': return Number(t.minute, directive.noZero);
        case 'S': return Number(t.second, directive.noZero);
        default: return LocaleText(t.hour < 12 ? LOCALE_S1159 : LOCALE_S2359);
    }
}

bool TimeFormat(Call& call) {
    const Picture picture = ReadPicture(call.Wide(2), kPictureSize);
    if (picture.formatLength + 1 > kPictureSize) return call.Fail(Error::StringTooLong);
    const YmdMode mode = picture.dateLetters && picture.timeLetters ? YmdMode::DateTime
                         : picture.dateLetters                      ? YmdMode::Date
                         : picture.timeLetters                      ? YmdMode::Time
                                                                    : YmdMode::Syntax;
    auto time = ParseYmdHms(call.Str(1), mode, true);
    if (!time) return call.Fail(Error::TimeBadValue);
    if (!picture.dateLetters) time->year = 1900, time->month = 1, time->day = 1;
    if (!picture.timeLetters) time->hour = time->minute = time->second = 0;

    const int32_t weekday = WeekdayOf(YmdToDayNumber(time->year, std::max(time->month, 1), std::max(time->day, 1)));
    std::wstring result;
    for (const Piece& piece : picture.pieces)
        result += piece.directive ? Expand(*piece.directive, *time, weekday) : piece.text;
    if (result.size() + 1 > kPictureSize) return call.Fail(Error::StringTooLong);
    return call.Return(std::wstring_view(result));
}

// ---- Waits

// True when `now` has reached `target`, comparing from the year down.
bool HasReached(const SYSTEMTIME& now, const YmdHms& target) {
    const int current[] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute};
    const int wanted[] = {target.year, target.month, target.day, target.hour, target.minute};
    for (size_t i = 0; i < std::size(current); ++i) {
        if (current[i] != wanted[i]) return current[i] > wanted[i];
    }
    return now.wSecond >= target.second;
}

bool TimeWait(Call& call) { return WaitUntil(call.ctx, call.Str(1), false) && call.Return(1); }

// The result is 1 even when the precise wait failed; the error is then raised too.
bool Delay(Call& call) {
    WaitLong(call.ctx, call.Float(1));
    call.Return(1);
    return !call.ctx.Failed();
}

}  // namespace

bool WaitUntil(Context& ctx, std::string_view text, bool utc) {
    if (text.find("::") != std::string_view::npos || text.find_first_not_of("0123456789:") != std::string_view::npos ||
        std::count(text.begin(), text.end(), ':') != 5) {
        return ctx.Fail(Error::WaitUntilBadTime);
    }
    auto target = ParseYmdHms(text, YmdMode::Syntax, false);
    if (target && target->year == 0 && target->month == 0 && target->day == 0) {
        target = ParseYmdHms(text, YmdMode::Time, true);
        if (target) {
            const SYSTEMTIME now = LocalNow();
            YmdHms today = FieldsOf(now);
            today.hour = target->hour, today.minute = target->minute, today.second = target->second;
            target = today;
            if (std::tie(today.hour, today.minute, today.second) <
                std::tuple<int, int, int>(now.wHour, now.wMinute, now.wSecond)) {
                const auto tomorrow = TimeAddCore(FormatYmdHms(today, true), "00:00:01:00:00:00", true);
                target = tomorrow ? ParseYmdHms(*tomorrow, YmdMode::DateTime, false) : std::nullopt;
            }
        }
    } else {
        target = ParseYmdHms(text, YmdMode::DateTime, true);
    }
    if (!target) return ctx.Fail(Error::WaitUntilBadTime);
    for (;;) {
        PumpMessages(ctx);
        if (ctx.run.abortFlag) return true;
        WaitPumping(ctx, 100);
        SYSTEMTIME now;
        utc ? GetSystemTime(&now) : GetLocalTime(&now);
        if (HasReached(now, *target)) return true;
    }
}

bool WaitPrecise(Context& ctx, int64_t hundredNanoseconds) {
    const SystemBindings& bindings = *ctx.system;
    const auto create = bindings.createWaitableTimerW;
    const auto set = bindings.setWaitableTimer;
    const auto cancel = bindings.cancelWaitableTimer;
    if (!create || !set || !cancel) return false;

    const KernelHandle timer(create(nullptr, TRUE, nullptr));
    if (!timer) {
        ReportApiError(ctx, GetLastError(), "CreateWaitableTimerW", false);
        return ctx.Fail(Error::FunctionFailed);
    }
    LARGE_INTEGER due;
    due.QuadPart = -hundredNanoseconds;
    if (!set(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
        ReportApiError(ctx, GetLastError(), "SetWaitableTimer", false);
        return ctx.Fail(Error::FunctionFailed);
    }
    bool reached = false;
    while (!ctx.run.abortFlag) {
        HANDLE handle = timer.get();
        const DWORD answer = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
        if (answer == WAIT_OBJECT_0) {
            reached = true;
            break;
        }
        if (answer == WAIT_OBJECT_0 + 1) {
            if (ctx.run.dialogCallState & RunState::kDialogProcedureRunning) {
                GetQueueStatus(QS_ALLINPUT);
                CheckBreak(ctx);
                Sleep(0);
            } else {
                PumpMessagesQuick(ctx);
            }
            continue;
        }
        if (answer == WAIT_FAILED) {
            ReportApiError(ctx, GetLastError(), "MsgWaitForMultipleObjects", false);
            ctx.Fail(Error::FunctionFailed);
        }
        break;
    }
    cancel(timer.get());
    return reached;
}

void WaitLong(Context& ctx, double seconds) {
    if (seconds < 0) {
        WaitPumping(ctx, static_cast<int64_t>(-seconds * 1000));
        return;
    }
    // A count beyond the timer's range, or no number at all, waits for ever rather than wrapping.
    const double units = seconds * 10000000;
    const int64_t count = units < 9e18 ? static_cast<int64_t>(units) : INT64_MAX;
    if (WaitPrecise(ctx, count) || ctx.Failed()) return;

    // Without waitable timers: up to the whole second on the clock, then the fraction.
    const DWORD start = GetTickCount();
    const int64_t whole = static_cast<int64_t>(seconds);
    SYSTEMTIME now;
    GetSystemTime(&now);
    const auto target = TimeAddCore(FormatYmdHms(FieldsOf(now), true), "00:00:00:00:00:" + std::to_string(whole), true);
    if (!target) {
        ctx.Fail(Error::WaitLongBadDelay);
        return;
    }
    if (!WaitUntil(ctx, *target, true)) return;
    const int64_t fraction = static_cast<int64_t>((seconds - whole) * 1000);
    if (fraction >= 100) WaitPumping(ctx, fraction);
    const DWORD end = GetTickCount();
    const int64_t wanted = static_cast<int64_t>(seconds * 1000);
    if (end >= start && end - start < wanted) WaitPumping(ctx, std::min<int64_t>(wanted - (end - start), 1000));
}

extern const BuiltinTable kTimeBuiltins = {
    {Keyword::DateTime, DateTimeNow},        {Keyword::Delay, Delay},
    {Keyword::GetExactTime, GetExactTime},   {Keyword::TimeAdd, TimeAdd},
    {Keyword::TimeDate, DateTimeNow},        {Keyword::TimeDelay, Delay},
    {Keyword::TimeDiff, TimeDiff},           {Keyword::TimeDiffDays, TimeDiffDays},
    {Keyword::TimeDiffSecs, TimeDiffSecs},   {Keyword::TimeFormat, TimeFormat},
    {Keyword::TimeJulianDay, TimeJulianDay}, {Keyword::TimeJulToYmd, TimeJulToYmd},
    {Keyword::TimeSubtract, TimeSubtract},   {Keyword::TimeWait, TimeWait},
    {Keyword::TimeYmdHms, TimeYmdHms},
};

}  // namespace tav
