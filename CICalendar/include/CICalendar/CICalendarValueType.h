// The value types of iCalendar property values, numbered as the library has always stored
// them. Type 7 is the type of GEO: it has no VALUE word of its own and is written as "FLOAT".
// Plain values; safe from any thread.
#ifndef CICALENDAR_CICALENDARVALUETYPE_H
#define CICALENDAR_CICALENDARVALUETYPE_H

#include <cstdint>

namespace iCal {

enum CICalendarValueType : int32_t {
  eValueBinary = 0,
  eValueBoolean = 1,
  eValueCalAddress = 2,
  eValueDate = 3,
  eValueDateTime = 4,
  eValueDuration = 5,
  eValueFloat = 6,
  eValueGeo = 7,
  eValueInteger = 8,
  eValuePeriod = 9,
  eValueRecur = 10,
  eValueText = 11,
  eValueTime = 12,
  eValueURI = 13,
  eValueUTCOffset = 14
};

}  // namespace iCal

#endif
