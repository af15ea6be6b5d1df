// The date parser and the calendar, below what a script can reach: every mode, and the day numbers of every day.
#include <doctest/doctest.h>

#include "base/calendar.h"

namespace tav {
namespace {

TEST_CASE("the date parser's modes") {
    const struct {
        const char* text;
        YmdMode mode;
        bool expand;
        std::optional<YmdHms> expected;
    } cases[] = {
        {"2020:02:29", YmdMode::DateTime, true, YmdHms{2020, 2, 29}},
        {"20:02:29", YmdMode::DateTime, true, YmdHms{2020, 2, 29}},
        {"20:02:29", YmdMode::DateTime, false, YmdHms{20, 2, 29}},
        {"2020:01:01:24:00:00", YmdMode::DateTime, true, std::nullopt},
        {"2020:01:01:24:00:00", YmdMode::Date, true, YmdHms{2020, 1, 1, 0, 0, 0}},
        {"2020:01:01:23:61:99", YmdMode::Date, true, YmdHms{2020, 1, 1, 23, 61, 99}},
        {"0:99:99:23:59:59", YmdMode::Time, true, YmdHms{0, 99, 99, 23, 59, 59}},
        {"0:0:0:23:60:00", YmdMode::Time, true, std::nullopt},
        {"5:0:0:24:00:00", YmdMode::Time, true, std::nullopt},
        {"99999:99:99:99:99:99", YmdMode::Syntax, true, YmdHms{99999, 99, 99, 99, 99, 99}},
        {"1:2:3", YmdMode::Syntax, true, YmdHms{1, 2, 3}},
        {"1:2", YmdMode::Syntax, true, std::nullopt},
        {"1:2:3:4", YmdMode::Syntax, true, std::nullopt},
        {"1:2:3:4:5:6:", YmdMode::Syntax, true, std::nullopt},
        {"1::3", YmdMode::Syntax, true, std::nullopt},
        {"1:2:-3", YmdMode::Syntax, true, std::nullopt},
        {"4294967296:1:1", YmdMode::Syntax, true, std::nullopt},
        {"2020:01:01", static_cast<YmdMode>(7), true, std::nullopt},
    };
    for (const auto& test : cases) {
        CAPTURE(test.text);
        CAPTURE(static_cast<int>(test.mode));
        const auto parsed = ParseYmdHms(test.text, test.mode, test.expand);
        REQUIRE(parsed.has_value() == test.expected.has_value());
        if (!parsed) continue;
        const int got[] = {parsed->year, parsed->month, parsed->day, parsed->hour, parsed->minute, parsed->second};
        const YmdHms& e = *test.expected;
        const int want[] = {e.year, e.month, e.day, e.hour, e.minute, e.second};
        CHECK(std::equal(std::begin(got), std::end(got), std::begin(want)));
    }
}

TEST_CASE("every day number of years 0 to 9999 has its own date, one after the other") {
    YmdHms previous = DayNumberToYmd(1);
    CHECK((previous.year == 0 && previous.month == 1 && previous.day == 1));
    for (int32_t number = 2; number <= 3652425; ++number) {
        const YmdHms t = DayNumberToYmd(number);
        const bool nextDay = t.year == previous.year && t.month == previous.month && t.day == previous.day + 1;
        const bool nextMonth = t.day == 1 && previous.day == MonthLength(previous.month, previous.year) &&
                               ((t.month == previous.month + 1 && t.year == previous.year) ||
                                (t.month == 1 && previous.month == 12 && t.year == previous.year + 1));
        if (!(nextDay || nextMonth) || YmdToDayNumber(t.year, t.month, t.day) != number) {
            FAIL("day " << number << " is " << t.year << ":" << t.month << ":" << t.day);
        }
        previous = t;
    }
    CHECK((previous.year == 9999 && previous.month == 12 && previous.day == 31));
    CHECK(WeekdayOf(YmdToDayNumber(2000, 1, 1)) == 6);
    CHECK(WeekdayOf(YmdToDayNumber(2021, 7, 4)) == 0);
}

TEST_CASE("two-digit years in what is written") {
    CHECK(FormatYmdHms({2020, 2, 29, 1, 2, 3}, false) == "20:02:29:01:02:03");
    CHECK(FormatYmdHms({7, 1, 1}, true) == "0007:01:01:00:00:00");
    CHECK(TimeAddCore("2020:01:31", "0:1:0", false) == "20:02:29:00:00:00");
    CHECK(TimeDiffCore("2021:03:01", "2020:02:15", false) == "01:00:14:00:00:00");
}

}  // namespace
}  // namespace tav
