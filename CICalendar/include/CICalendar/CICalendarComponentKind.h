// The kinds of calendar component, with fixed numbers (callers keep and compare them), and the
// constant BEGIN and END line texts of each kind (also the keys of the parser's factory
// maps). Plain values and immutable texts; safe from any thread once the program runs.
#ifndef CICALENDAR_CICALENDARCOMPONENTKIND_H
#define CICALENDAR_CICALENDARCOMPONENTKIND_H

#include <cstdint>
#include <string>

namespace iCal {

enum CICalendarComponentKind : int32_t {
  eComponentVEvent = 0,
  eComponentVToDo = 1,
  eComponentVJournal = 2,
  eComponentVFreeBusy = 3,
  eComponentVTimezone = 4,
  eComponentVAlarm = 5,
  eComponentStandard = 6,
  eComponentDaylight = 7
};

// "BEGIN:VEVENT" ... "BEGIN:DAYLIGHT" and "END:VEVENT" ... "END:DAYLIGHT".
// REQUIRES: kind is one of the eight kinds above.
const std::string& GetComponentBeginLine(CICalendarComponentKind kind);
const std::string& GetComponentEndLine(CICalendarComponentKind kind);

}  // namespace iCal

#endif
