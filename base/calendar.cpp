#include "base/calendar.h"

#include <cstdio>
#include <limits>

namespace tav {
namespace {

constexpr int32_t kSecondsPerDay = 86400;

// Floor division, so that a negative field borrows from the next larger one.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// The fields while they are being worked on, wide enough that no sum can wrap.
struct Wide {
    int64_t year, month, day, hour, minute, second;
};

Wide Widen(const YmdHms& t) { return {t.year, t.month, t.day, t.hour, t.minute, t.second}; }

std::optional<YmdHms> Narrow(const Wide& t) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    for (const int64_t field : {t.year, t.month, t.day, t.hour, t.minute, t.second}) {
        if (field < 0 || field > kMax) return std::nullopt;
    }
    return YmdHms{int32_t(t.year), int32_t(t.month),  int32_t(t.day),
                  int32_t(t.hour), int32_t(t.minute), int32_t(t.second)};
}

// Whole days of a large seconds count belong to the days; false when they would not fit the day count.
bool MoveWholeDays(YmdHms& interval) {
    if (interval.second < kSecondsPerDay) return true;
    const int64_t days = int64_t(interval.day) + interval.second / kSecondsPerDay;
    if (days > std::numeric_limits<int32_t>::max()) return false;
    interval.day = static_cast<int32_t>(days);
    interval.second %= kSecondsPerDay;
    return true;
}

bool ParseBoth(std::string_view dateTime, std::string_view interval, YmdHms& time, YmdHms& amount) {
    const auto parsedTime = ParseYmdHms(dateTime, YmdMode::DateTime, true);
    const auto parsedAmount = ParseYmdHms(interval, YmdMode::Syntax, false);
    if (!parsedTime || !parsedAmount) return false;
    time = *parsedTime;
    amount = *parsedAmount;
    return MoveWholeDays(amount);
}

int64_t MonthLengthOf(int64_t month, int64_t year) { return MonthLength(static_cast<int32_t>(month), year); }

}  // namespace

std::optional<YmdHms> ParseYmdHms(std::string_view text, YmdMode mode, bool expand) {
    if (text.find("::") != std::string_view::npos) return std::nullopt;
    std::array<int64_t, 6> fields{};
    int colons = 0;
    size_t yearCharacters = 0;
    for (const char c : text) {
        if (c == ':') {
            if (++colons == 6) break;
        } else if (c >= '0' && c <= '9') {
            int64_t& field = fields[colons];
            field = field * 10 + (c - '0');
            if (field > std::numeric_limits<int32_t>::max()) return std::nullopt;
            if (colons == 0) ++yearCharacters;
        } else {
            return std::nullopt;
        }
    }
    if (colons != 2 && colons != 5) return std::nullopt;
    YmdHms t{int32_t(fields[0]), int32_t(fields[1]), int32_t(fields[2]),
             int32_t(fields[3]), int32_t(fields[4]), int32_t(fields[5])};
    switch (mode) {
        case YmdMode::Syntax: return t;
        case YmdMode::DateTime:
        case YmdMode::Date:
        case YmdMode::Time: break;
        default: return std::nullopt;
    }
    if (t.hour == 24) {
        if (mode != YmdMode::Date) return std::nullopt;
        t.hour = 0;
    }
    if (mode != YmdMode::Date && (t.minute > 59 || t.second > 59 || t.hour > 23)) return std::nullopt;
    if (mode == YmdMode::Time) return t;
    if (t.day == 0 || t.month == 0 || t.month > 12 || yearCharacters > 4) return std::nullopt;
    if (expand && yearCharacters <= 2) t.year += t.year < 50 ? 2000 : 1900;
    if (t.day > MonthLength(t.month, t.year)) return std::nullopt;
    return t;
}

bool IsLeapYear(int64_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int32_t MonthLength(int32_t month, int64_t year) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        case 2: return IsLeapYear(year) ? 29 : 28;
        default: return 31;
    }
}

int32_t YmdToDayNumber(int32_t year, int32_t month, int32_t day) {
    const int64_t marchMonth = (month + 9) % 12;
    const int64_t y = int64_t(year) + 399 + (month + 9) / 12;
    return static_cast<int32_t>(365 * y + y / 4 - y / 100 + y / 400 + (153 * marchMonth + 2) / 5 + day - 146037);
}

YmdHms DayNumberToYmd(int32_t dayNumber) {
    // Days since the first of March of the year 399 years before year 0, in 400-year cycles.
    const int64_t z = int64_t(dayNumber) + 146037 - 1;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t marchMonth = (5 * dayOfYear + 2) / 153;
    YmdHms t;
    t.day = static_cast<int32_t>(dayOfYear - (153 * marchMonth + 2) / 5 + 1);
    t.month = static_cast<int32_t>(marchMonth < 10 ? marchMonth + 3 : marchMonth - 9);
    t.year = static_cast<int32_t>(yearOfEra + era * 400 - 399 - (t.month >= 3 ? 1 : 0));
    return t;
}

int32_t WeekdayOf(int32_t dayNumber) { return static_cast<int32_t>(FloorMod(int64_t(dayNumber) + 5, 7)); }

std::string FormatYmdHms(const YmdHms& t, bool fourDigitYears) {
    char year[16];
    snprintf(year, sizeof year, "%04d", t.year);
    const std::string_view written = year;
    char text[64];
    snprintf(text, sizeof text, "%s:%02d:%02d:%02d:%02d:%02d",
             std::string(fourDigitYears ? written : written.substr(written.size() - 2)).c_str(), t.month, t.day, t.hour,
             t.minute, t.second);
    return text;
}

std::optional<std::string> TimeAddCore(std::string_view dateTime, std::string_view interval, bool fourDigitYears) {
    YmdHms start, amount;
    if (!ParseBoth(dateTime, interval, start, amount)) return std::nullopt;
    Wide t = Widen(start);
    t.year += amount.year;
    t.month += amount.month;

    // The day is cut to the target month, which may lie years ahead.
    int64_t targetMonth = t.month, targetYear = t.year;
    while (targetMonth > 12) {
        targetMonth -= 12;
        ++targetYear;
    }
    t.day = std::min<int64_t>(t.day, MonthLengthOf(targetMonth, targetYear));

    t.second += amount.second;
    t.minute += amount.minute;
    t.hour += amount.hour;
    t.minute += t.second / 60;
    t.second %= 60;
    t.hour += t.minute / 60;
    t.minute %= 60;
    t.day += amount.day + t.hour / 24;
    t.hour %= 24;

    for (bool changed = true; changed;) {
        changed = false;
        if (t.month > 12) {
            t.year += (t.month - 1) / 12;
            t.month = (t.month - 1) % 12 + 1;
            changed = true;
        }
        if (const int64_t length = MonthLengthOf(t.month, t.year); t.day > length) {
            t.day -= length;
            ++t.month;
            changed = true;
        }
    }
    const auto result = Narrow(t);
    if (!result) return std::nullopt;
    return FormatYmdHms(*result, fourDigitYears);
}

std::optional<std::string> TimeSubtractCore(std::string_view dateTime, std::string_view interval, bool fourDigitYears) {
    YmdHms start, amount;
    if (!ParseBoth(dateTime, interval, start, amount)) return std::nullopt;
    Wide t = Widen(start);
    t.month -= amount.month;
    t.year -= amount.year;
    t.year += FloorDiv(t.month - 1, 12);
    t.month = FloorMod(t.month - 1, 12) + 1;
    t.day = std::min<int64_t>(t.day, MonthLengthOf(t.month, t.year));

    t.second -= amount.second;
    t.minute -= amount.minute;
    t.hour -= amount.hour;
    t.minute += FloorDiv(t.second, 60);
    t.second = FloorMod(t.second, 60);
    t.hour += FloorDiv(t.minute, 60);
    t.minute = FloorMod(t.minute, 60);
    t.day += FloorDiv(t.hour, 24) - amount.day;
    t.hour = FloorMod(t.hour, 24);

    for (bool changed = true; changed;) {
        changed = false;
        if (t.month > 12 || t.month <= 0) {
            t.year += FloorDiv(t.month - 1, 12);
            t.month = FloorMod(t.month - 1, 12) + 1;
            changed = true;
        }
        if (const int64_t length = MonthLengthOf(t.month, t.year); t.day > length) {
            t.day -= length;
            ++t.month;
            changed = true;
        } else if (t.day <= 0) {
            if (--t.month == 0) {
                t.month = 12;
                --t.year;
            }
            t.day += MonthLengthOf(t.month, t.year);
            changed = true;
        }
    }
    const auto result = Narrow(t);
    if (!result) return std::nullopt;
    return FormatYmdHms(*result, fourDigitYears);
}

std::optional<std::string> TimeDiffCore(std::string_view later, std::string_view earlier, bool fourDigitYears) {
    const auto first = ParseYmdHms(later, YmdMode::DateTime, true);
    const auto second = ParseYmdHms(earlier, YmdMode::DateTime, true);
    if (!first || !second) return std::nullopt;
    Wide d{int64_t(first->year) - second->year,     int64_t(first->month) - second->month,
           int64_t(first->day) - second->day,       int64_t(first->hour) - second->hour,
           int64_t(first->minute) - second->minute, int64_t(first->second) - second->second};
    if (d.second < 0) {
        d.second += 60;
        --d.minute;
    }
    if (d.minute < 0) {
        d.minute += 60;
        --d.hour;
    }
    if (d.hour < 0) {
        d.hour += 24;
        --d.day;
    }
    // Days are borrowed from the month before the first date's month, February by the first date's year.
    const int32_t previousMonth = first->month == 1 ? 12 : first->month - 1;
    const int64_t previousYear = first->month == 1 ? int64_t(first->year) - 1 : first->year;
    int64_t borrowed = MonthLengthOf(previousMonth, previousYear);
    if (borrowed == 30 && second->day == 31) ++borrowed;
    if (previousMonth == 2 && second->day > borrowed) borrowed += second->day - borrowed;
    for (bool changed = true; changed;) {
        changed = false;
        if (d.month < 0) {
            d.month += 12;
            --d.year;
            changed = true;
        }
        if (d.day < 0) {
            --d.month;
            d.day += borrowed;
            changed = true;
        }
    }
    const auto result = Narrow(d);
    if (!result) return std::nullopt;
    return FormatYmdHms(*result, fourDigitYears);
}

}  // namespace tav
