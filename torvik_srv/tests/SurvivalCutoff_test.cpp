#include "SurvivalCutoff.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>

#include <gtest/gtest.h>

using Torvik::backupSurvivalCutoff;
using Torvik::logSurvivalCutoff;

namespace {

std::string text(const Poco::DateTime& moment) {
    return Poco::DateTimeFormatter::format(moment, "%Y-%m-%d %H:%M:%S");
}

// A local moment with the given fields, whatever the machine's zone.
Poco::LocalDateTime local(int year, int month, int day, int hour = 12, int minute = 34) {
    return Poco::LocalDateTime(0, year, month, day, hour, minute, 56, 0, 0);
}

}  // namespace

TEST(SurvivalCutoff, LogCutoffIsPlainCalendarMonthSubtraction) {
    struct Case {
        int year, month, day, months;
        const char* expected;
    };
    const Case cases[] = {
        {2024, 7, 15, 6, "2024-01-15 00:00:00"},   // 202401 goes, 202402 stays
        {2024, 7, 1, 6, "2024-01-01 00:00:00"},    // 202401 stays, 202312 goes
        {2024, 8, 31, 6, "2024-02-29 00:00:00"},   // shorter target month: its last day (leap year)
        {2023, 8, 31, 6, "2023-02-28 00:00:00"},
        {2024, 12, 31, 2, "2024-10-31 00:00:00"},  // m >= 1
        {2024, 3, 31, 2, "2024-01-31 00:00:00"},
        {2024, 6, 15, 6, "2023-12-15 00:00:00"},   // m = 0: December of the year before
        {2024, 1, 15, 6, "2023-07-15 00:00:00"},   // m = -5
        {2024, 1, 10, 13, "2022-12-10 00:00:00"},  // m = -12: December two years before
        {2024, 1, 10, 14, "2022-11-10 00:00:00"},  // m = -13: November two years before
        {2024, 5, 31, 120, "2014-05-31 00:00:00"},
        {2024, 5, 31, 2, "2024-03-31 00:00:00"},
        {2024, 5, 31, 3, "2024-02-29 00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, text(logSurvivalCutoff(local(c.year, c.month, c.day), c.months)))
            << c.year << "-" << c.month << "-" << c.day << " minus " << c.months;
    }
}

TEST(SurvivalCutoff, BackupCutoffCountsWholeDaysBackFromUtc) {
    struct Case {
        Poco::DateTime utcNow;
        int days;
        const char* expected;
    };
    const Case cases[] = {
        {Poco::DateTime(2024, 3, 31, 10, 0, 0), 30, "2024-03-01 10:00:00"},  // 20240301 goes, 20240302 stays
        {Poco::DateTime(2024, 3, 1, 0, 0, 0), 3, "2024-02-27 00:00:00"},
        {Poco::DateTime(2025, 1, 2, 23, 59, 59), 3650, "2015-01-05 23:59:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, text(backupSurvivalCutoff(c.utcNow, c.days))) << c.days;
    }
}
