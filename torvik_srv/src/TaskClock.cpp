#include "TaskClock.h"

#include <cstdint>
#include <ctime>
#include <stdexcept>

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timespan.h>

namespace Torvik {

const char* const TEST_CLOCK_VARIABLE = "TORVIK_SRV_TEST_CLOCK";

namespace {

std::tm localBrokenDown(std::time_t seconds)
{
    std::tm local{};
    // localtime_r: the timer's thread and the task's thread may ask at the same time.
    if (localtime_r(&seconds, &local) == nullptr) {
        throw std::runtime_error("local time out of range");
    }
    return local;
}

}  // namespace

TaskClock systemClock()
{
    return [] { return Poco::Timestamp(); };
}

TaskClock clockStartingAt(const Poco::Timestamp& start)
{
    const Poco::Timestamp madeAt;
    return [start, madeAt] { return start + madeAt.elapsed(); };
}

std::optional<Poco::Timestamp> testClockStart(const std::string& text)
{
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::int64_t seconds = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    return Poco::Timestamp::fromEpochTime(static_cast<std::time_t>(seconds));
}

Poco::Timestamp localMidnightOf(const Poco::Timestamp& moment)
{
    std::tm local = localBrokenDown(moment.epochTime());
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Let the zone's rules say whether daylight-saving time holds at that midnight.
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);
    if (midnight == static_cast<std::time_t>(-1)) {
        throw std::runtime_error("local midnight out of range");
    }
    return Poco::Timestamp::fromEpochTime(midnight);
}

std::string localIso8601(const Poco::Timestamp& moment)
{
    const int offsetSeconds = static_cast<int>(localBrokenDown(moment.epochTime()).tm_gmtoff);
    // The formatter writes the moment it is given and only prints the offset; hand it the wall-clock time.
    const Poco::DateTime wallClock(moment + Poco::Timespan(offsetSeconds, 0));
    return Poco::DateTimeFormatter::format(wallClock, Poco::DateTimeFormat::ISO8601_FORMAT, offsetSeconds);
}

std::int64_t millisecondsBetween(const Poco::Timestamp& from, const Poco::Timestamp& to)
{
    const Poco::Timestamp::TimeDiff microseconds = to - from;
    // Rounded up: a run handed this delay must never come before its moment, or a backup due at midnight
    // would take the day before for its directory.
    return microseconds / 1000 + (microseconds % 1000 > 0 ? 1 : 0);
}

}  // namespace Torvik
