// The main task's clock and the moments of its schedule.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ServiceTestSupport.h"
#include "TaskClock.h"

using namespace Torvik;
using TorvikSrvTest::ScopedVariable;
using TorvikSrvTest::utcSeconds;

TEST(TaskClock, DelaysAreRoundedUpSoThatNoRunComesEarly)
{
    const Poco::Timestamp from = Poco::Timestamp::fromEpochTime(utcSeconds(2026, 3, 10, 14, 59, 55));
    struct Case {
        Poco::Timestamp::TimeDiff microseconds;
        std::int64_t milliseconds;
    };
    const std::vector<Case> cases = {
        {0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {4987300, 4988}, {-1, 0}, {-1000, -1}, {-1500, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.milliseconds, millisecondsBetween(from, from + c.microseconds)) << c.microseconds;
    }
}

TEST(TaskClock, TheTestClockIsAWholeNumberOfSecondsAndNothingElse)
{
    ASSERT_TRUE(testClockStart("1773154795"));
    EXPECT_EQ(Poco::Timestamp::fromEpochTime(1773154795), *testClockStart("1773154795"));
    // Only plain decimal digits are accepted. A leading space, a unit suffix, a sign, a fraction
    // and a thirteen-digit number all give no value.
    for (const char* text : {"", " 1773154795", "1773154795s", "-5", "17731547.95", "9999999999999"}) {
        EXPECT_FALSE(testClockStart(text)) << "'" << text << "'";
    }
}

TEST(TaskClock, AClockStartedAtAnInstantRunsOnFromThere)
{
    const Poco::Timestamp start = Poco::Timestamp::fromEpochTime(utcSeconds(2026, 3, 9, 14, 59, 57));
    const TaskClock clock = clockStartingAt(start);
    const Poco::Timestamp first = clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Poco::Timestamp second = clock();
    EXPECT_GE(first, start);
    // resolution() is one second in microseconds, so this allows up to ten seconds of start-up.
    // The next check needs at least 20,000 µs after the 20 ms sleep.
    EXPECT_LT(first - start, 10 * Poco::Timestamp::resolution());
    EXPECT_GE(second - first, 20000);
}

TEST(TaskClock, MomentsAreShownInLocalTimeWithTheirOffset)
{
    // The POSIX zone string sets New York's rules; the object calls tzset, so local conversions
    // follow at once.
    ScopedVariable zone("TZ", "EST5EDT,M3.2.0,M11.1.0");
    // Either side of the change to summer time in New York (2026-03-08 02:00 EST).
    EXPECT_EQ("2026-03-08T01:59:59-05:00",
              localIso8601(Poco::Timestamp::fromEpochTime(utcSeconds(2026, 3, 8, 6, 59, 59))));
    EXPECT_EQ("2026-03-08T03:00:00-04:00",
              localIso8601(Poco::Timestamp::fromEpochTime(utcSeconds(2026, 3, 8, 7, 0, 0))));
    // 03:59:59 UTC on the 9th is 23:59:59 EDT on the 8th, the 23-hour day of the change. Its
    // midnight was still EST, so it falls at 05:00 UTC rather than 04:00.
    EXPECT_EQ(Poco::Timestamp::fromEpochTime(utcSeconds(2026, 3, 8, 5, 0, 0)),
              localMidnightOf(Poco::Timestamp::fromEpochTime(utcSeconds(2026, 3, 9, 3, 59, 59))));
}
