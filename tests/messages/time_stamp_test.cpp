/*
 * Pins the text that TimeStamp and DateStamp give and checks that ReadSystemClock agrees with the
 * local clock. The two formatters are table-driven: a row holds the input and the expected text,
 * one parameterised test compares them, and a name generator builds the case's name from the
 * input. The clock has no fixed answer, so its test takes readings of its own and compares five
 * fields as tuples.
 */
#include "time_stamp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <tuple>

namespace telvara {
namespace {

struct TimeCase {
    int hour;
    int minute;
    const char* stamp;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TimeCase; a case is then printed as its expected text, not as raw bytes.
void PrintTo(const TimeCase& c, std::ostream* out)
{
    *out << c.stamp;
}

class TimeStampOf : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeStampOf, ShowsTheHourOnATwelveHourClock)
{
    const TimeCase& c = GetParam();
    EXPECT_EQ(TimeStamp(c.hour, c.minute), c.stamp) << c.hour << ":" << c.minute;
}

// Midnight and noon are where a 12-hour clock goes wrong; the others pin the leading
// zeros: none on the hour, always on the minute.
INSTANTIATE_TEST_SUITE_P(Clock, TimeStampOf,
                         ::testing::Values(TimeCase{0, 7, "12:07 AM"}, TimeCase{0, 0, "12:00 AM"},
                                           TimeCase{0, 10, "12:10 AM"}, TimeCase{1, 0, "1:00 AM"},
                                           TimeCase{9, 5, "9:05 AM"}, TimeCase{10, 30, "10:30 AM"},
                                           TimeCase{11, 0, "11:00 AM"}, TimeCase{11, 59, "11:59 AM"},
                                           TimeCase{12, 0, "12:00 PM"}, TimeCase{12, 30, "12:30 PM"},
                                           TimeCase{12, 59, "12:59 PM"}, TimeCase{13, 5, "1:05 PM"},
                                           TimeCase{14, 5, "2:05 PM"}, TimeCase{22, 45, "10:45 PM"},
                                           TimeCase{23, 59, "11:59 PM"}),
                         [](const auto& info) {
                             // Test names take letters, digits and underscores and must differ
                             // within the suite, so the colon is left out: 9 and 5 give At0905.
                             char name[16];
                             std::snprintf(name, sizeof name, "At%02d%02d", info.param.hour, info.param.minute);
                             return std::string(name);
                         });

struct DateCase {
    int year;
    int month;
    int day;
    const char* stamp;
};

void PrintTo(const DateCase& c, std::ostream* out)
{
    *out << c.stamp;
}

class DateStampOf : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateStampOf, IsMonthDayYearWithLeadingZeros)
{
    const DateCase& c = GetParam();
    EXPECT_EQ(DateStamp(c.year, c.month, c.day), c.stamp);
}

INSTANTIATE_TEST_SUITE_P(Calendar, DateStampOf,
                         ::testing::Values(DateCase{2026, 3, 7, "03/07/2026"}, DateCase{2026, 12, 31, "12/31/2026"},
                                           DateCase{2000, 1, 1, "01/01/2000"}, DateCase{1999, 10, 5, "10/05/1999"},
                                           DateCase{2024, 2, 29, "02/29/2024"}, DateCase{2031, 11, 30, "11/30/2031"}),
                         [](const auto& info) {
                             // Month and day get two decimal places each, so different dates get
                             // different names: 2026, 3, 7 gives 20260000 + 300 + 7, On20260307.
                             return "On" + std::to_string(10000 * info.param.year + 100 * info.param.month +
                                                          info.param.day);
                         });

std::tuple<int, int, int, int, int> Fields(const ClockReading& r)
{
    return {r.year, r.month, r.day, r.hour, r.minute};
}

std::tuple<int, int, int, int, int> LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: 126 and 2 become 2026 and 3.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

TEST(SystemClock, ReadsTheLocalDateAndTimeToTheMinute)
{
    // A minute may turn over between two readings: the clock must match one side of it.
    const auto before = LocalNow();
    const auto reading = Fields(ReadSystemClock());
    const auto after = LocalNow();
    EXPECT_TRUE(reading == before || reading == after);
}

}  // namespace
}  // namespace telvara
