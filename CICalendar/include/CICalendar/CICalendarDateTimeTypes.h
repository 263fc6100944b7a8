// Small enumerations shared by the date-time arithmetic and the recurrence code: the
// weekday numbering (0 Sunday to 6 Saturday, the order the day-number arithmetic yields
// as (DaysSince1970 + 4) mod 7) and the units that CICalendarDateTime::AddUnits adds.
// Plain values; safe to use from any thread.
#ifndef CICALENDAR_CICALENDARDATETIMETYPES_H
#define CICALENDAR_CICALENDARDATETIMETYPES_H

#include <cstdint>

namespace iCal {

enum CICalendarWeekday : int32_t {
  eSunday = 0,
  eMonday = 1,
  eTuesday = 2,
  eWednesday = 3,
  eThursday = 4,
  eFriday = 5,
  eSaturday = 6
};

enum CICalendarDateTimeUnit : int32_t {
  eSeconds = 0,
  eMinutes = 1,
  eHours = 2,
  eDays = 3,
  eWeeks = 4,
  eMonths = 5,
  eYears = 6
};

}  // namespace iCal

#endif
