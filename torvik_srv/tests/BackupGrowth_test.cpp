// How the time of the whole backup conversion grows with hostile calendars: a master with many
// overriding instances of its UID, whatever order their RECURRENCE-IDs come in, takes time in
// proportion to its size, as many plain events do; so do components of unknown kinds nested deep
// with end lines that close none of them, and begin lines of unknown kinds that nothing closes,
// each before an event. Each shape is timed at N and 4N components; linear work gives a ratio
// near 4, work in the square of the instances near 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include "BackupCalendarText.h"
#include "CICalendar/tests/GrowthTestSupport.h"

namespace {

enum class Shape { kRisingInstances, kFallingInstances, kPlainEvents, kNestedUnknownBlocks, kUnclosedBlocksBeforeEvents };

// The RECURRENCE-ID of the instance i: one day apart from 2024-01-01, at 10:00 UTC.
std::string InstanceDay(int i) {
    const int year = 2024 + i / 360;
    const int month = 1 + (i / 30) % 12;
    const int day = 1 + i % 30;
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT100000Z", year, month, day);
    return text;
}

std::string Calendar(Shape shape, int n) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Growth//Test//EN\r\n";
    if (shape == Shape::kNestedUnknownBlocks) {
        // Every end line is matched against every open block it does not close.
        for (int k = 0; k < n; ++k) text += "BEGIN:X-A\r\n";
        for (int k = 0; k < n; ++k) text += "END:X-B\r\n";
        return text + "BEGIN:VEVENT\r\nUID:after\r\nSUMMARY:after the blocks\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    if (shape == Shape::kUnclosedBlocksBeforeEvents) {
        // Each block is read again once its holder ends: the lines of all of them together, once.
        for (int k = 0; k < n; ++k) {
            text += "BEGIN:X-OPEN-" + std::to_string(k) + "\r\nBEGIN:VEVENT\r\nUID:e-" + std::to_string(k) +
                    "\r\nDTSTART:" + InstanceDay(k) + "\r\nSUMMARY:after an open block\r\nEND:VEVENT\r\n";
        }
        return text + "END:VCALENDAR\r\n";
    }
    if (shape != Shape::kPlainEvents) {
        text += "BEGIN:VEVENT\r\nUID:many\r\nDTSTART:20240101T100000Z\r\nDURATION:PT1H\r\n"
                "RRULE:FREQ=DAILY\r\nSUMMARY:master\r\nEND:VEVENT\r\n";
    }
    for (int k = 0; k < n; ++k) {
        const int i = shape == Shape::kFallingInstances ? n - 1 - k : k;
        if (shape == Shape::kPlainEvents) {
            text += "BEGIN:VEVENT\r\nUID:plain-" + std::to_string(i) + "\r\nDTSTART:" + InstanceDay(i) +
                    "\r\nSUMMARY:plain\r\nEND:VEVENT\r\n";
        } else {
            text += "BEGIN:VEVENT\r\nUID:many\r\nRECURRENCE-ID:" + InstanceDay(i) + "\r\nDTSTART:" + InstanceDay(i) +
                    "\r\nSUMMARY:moved\r\nEND:VEVENT\r\n";
        }
    }
    return text + "END:VCALENDAR\r\n";
}

double SecondsToBackUp(const std::string& text) {
    std::string written;
    const double seconds = iCalTest::BestThreadSeconds([&] { written = Torvik::backupCalendarText(text); });
    // Nothing is lost: the last event is there (the nested blocks are dropped lines, all but it).
    EXPECT_NE(written.find(text.substr(text.rfind("UID:"), text.find("\r\n", text.rfind("UID:")) - text.rfind("UID:"))),
              std::string::npos);
    if (text.find("X-A") == std::string::npos) {
        EXPECT_GT(written.size(), text.size() / 2);
    }
    return seconds;
}

// The two sizes are timed in turns, and each keeps its best: a burst of other work on a shared
// machine then slows one turn of both, not every run of one of them.
double GrowthRatio(const std::string& small, const std::string& large) {
    double bestSmall = 1e9;
    double bestLarge = 1e9;
    for (int turn = 0; turn < 3; ++turn) {
        bestSmall = std::min(bestSmall, SecondsToBackUp(small));
        bestLarge = std::min(bestLarge, SecondsToBackUp(large));
    }
    return bestLarge / bestSmall;
}

struct GrowthCase {
    const char* name;
    Shape shape;
};

void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

class BackupGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(BackupGrowth, TimeGrowsWithTheCalendarNotItsSquare) {
    const int n = 4000;
    const std::string small = Calendar(GetParam().shape, n);
    const std::string large = Calendar(GetParam().shape, 4 * n);
    // Linear work gives about 4 (a little more as the larger calendar leaves the caches); the
    // square of 4,000 instances gives 13 and more.
    EXPECT_LT(GrowthRatio(small, large), 8.0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, BackupGrowth,
                         ::testing::Values(GrowthCase{"RisingInstances", Shape::kRisingInstances},
                                           GrowthCase{"FallingInstances", Shape::kFallingInstances},
                                           GrowthCase{"PlainEvents", Shape::kPlainEvents},
                                           GrowthCase{"NestedUnknownBlocks", Shape::kNestedUnknownBlocks},
                                           GrowthCase{"UnclosedBlocksBeforeEvents", Shape::kUnclosedBlocksBeforeEvents}),
                         [](const ::testing::TestParamInfo<GrowthCase>& info) { return info.param.name; });

}  // namespace
