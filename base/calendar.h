// Dates as scripts write them: "year:month:day" or "year:month:day:hour:minute:second", and the calendar
// arithmetic on them. Nothing here reads the clock or touches a context, so the whole system parses dates alike.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tav {

struct YmdHms {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

enum class YmdMode : int32_t {
    Syntax = 0,    // characters and field count only
    DateTime = 1,  // every field in its calendar range
    Date = 2,      // the date in range; an hour of 24 is taken as 0
    Time = 3,      // the time in range; the date is not looked at
};

// Null when the text is refused. With `expand`, a year written with two digits or fewer becomes a full year
// (00-49 after 2000, 50-99 after 1900), in the date modes only.
std::optional<YmdHms> ParseYmdHms(std::string_view text, YmdMode mode, bool expand);

bool IsLeapYear(int64_t year);
int32_t MonthLength(int32_t month, int64_t year);

// Day 1 is 0000:01:01 of the proleptic Gregorian calendar.
int32_t YmdToDayNumber(int32_t year, int32_t month, int32_t day);
YmdHms DayNumberToYmd(int32_t dayNumber);
// Sunday 0.
int32_t WeekdayOf(int32_t dayNumber);

// "%04d:%02d:%02d:%02d:%02d:%02d", or the year cut to its last two characters.
std::string FormatYmdHms(const YmdHms& time, bool fourDigitYears);

// Null when an argument is refused or the result falls before year 0.
std::optional<std::string> TimeAddCore(std::string_view dateTime, std::string_view interval, bool fourDigitYears);
std::optional<std::string> TimeSubtractCore(std::string_view dateTime, std::string_view interval, bool fourDigitYears);
// The interval from `earlier` to `later`.
std::optional<std::string> TimeDiffCore(std::string_view later, std::string_view earlier, bool fourDigitYears);

}  // namespace tav
