// The two cut-off moments of the removal job: directories whose dates lie strictly before them are passed.
//
// Pure functions of the moment they are given, so callers choose the clock; thread-safe.
#pragma once

#include <Poco/DateTime.h>
#include <Poco/LocalDateTime.h>

namespace Torvik {

// 00:00:00 of the same day of the month `months` calendar months before `localNow` (the year borrowed as
// needed); when that month is shorter, its last day. The result is a plain local date and time.
// REQUIRES: months >= 0.
Poco::DateTime logSurvivalCutoff(const Poco::LocalDateTime& localNow, int months);

// `utcNow` minus `days` times 24 hours. The backup cut-off is taken from UTC although the day directories are
// named by local dates: the service has always compared them so, and changing it would move deletions by the
// local offset.
Poco::DateTime backupSurvivalCutoff(const Poco::DateTime& utcNow, int days);

}  // namespace Torvik
