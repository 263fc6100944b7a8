#pragma once
// The main task's sense of time: the clock its jobs read "now" from, and the moments of its schedule in
// local time. A local midnight is computed as the real instant at which the wall clock of the process's zone
// (TZ) shows 00:00, so a job meant for midnight runs at midnight east and west of UTC alike.
//
// The functions are safe to call from any thread; a clock is read from the task's thread and the timer's.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <Poco/Timestamp.h>

namespace Torvik {

// Gives the current instant.
using TaskClock = std::function<Poco::Timestamp()>;

// The system's clock.
TaskClock systemClock();

// A clock that shows `start` when it is made and runs on with the system's clock from there.
TaskClock clockStartingAt(const Poco::Timestamp& start);

// The environment variable that sets the start of the program's main task clock, in seconds since the epoch
// (UTC); for tests and demonstrations only, so that a schedule can be watched without waiting for midnight.
extern const char* const TEST_CLOCK_VARIABLE;  // "TORVIK_SRV_TEST_CLOCK"

// The instant in a value of TEST_CLOCK_VARIABLE: a whole number of seconds, nothing else; none otherwise.
std::optional<Poco::Timestamp> testClockStart(const std::string& text);

// The local midnight (00:00:00) that begins the local day of `moment`, as a real instant. When the zone
// skips midnight (a daylight-saving change at 00:00), the first moment of the day that exists.
Poco::Timestamp localMidnightOf(const Poco::Timestamp& moment);

// `moment` as local date and time with its offset from UTC at that moment, in the framework's ISO 8601 format
// ("2026-03-11T00:00:00+09:00"; "+00:00" in UTC).
std::string localIso8601(const Poco::Timestamp& moment);

// Milliseconds from `from` to `to`, rounded up to a whole number (towards the later moment); negative when
// `to` lies before `from`.
std::int64_t millisecondsBetween(const Poco::Timestamp& from, const Poco::Timestamp& to);

}  // namespace Torvik
