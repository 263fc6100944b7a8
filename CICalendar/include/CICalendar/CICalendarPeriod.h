// A span of time given by a start and either an end or a duration, with the PERIOD text
// form ("start/end" or "start/duration"). The member not given is derived when the period
// is built or parsed, and not recomputed when a member is assigned later.
// A plain value; not synchronised.
#ifndef CICALENDAR_CICALENDARPERIOD_H
#define CICALENDAR_CICALENDARPERIOD_H

#include <iosfwd>
#include <string>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarDuration.h"

namespace iCal {

class CICalendarPeriod {
 public:
  CICalendarPeriod() = default;
  // Copies both; duration = end minus start; written as start and end.
  CICalendarPeriod(const CICalendarDateTime& start, const CICalendarDateTime& end);
  ~CICalendarPeriod() = default;
  CICalendarPeriod(const CICalendarPeriod&) = default;
  CICalendarPeriod& operator=(const CICalendarPeriod&) = default;

  // Reads PERIOD text. A text without "/" changes nothing. A signed duration ("-P..",
  // "+P..") is read as an end date-time, as this format always has.
  void Parse(const std::string& text);
  // start "/" (duration when mUseDuration, else end); no TZID.
  void Generate(std::ostream& os) const;
  std::string GetText() const;

  CICalendarDateTime mStart;
  CICalendarDateTime mEnd;
  CICalendarDuration mDuration;
  bool mUseDuration = false;
};

}  // namespace iCal

#endif
