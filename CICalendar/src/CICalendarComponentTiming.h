// The start-and-end handling that the recurring kinds and VFREEBUSY share: the end read from
// DTEND or DURATION, and the correction of an end that does not lie after the start.
// Internal to the library; works on the caller's members only, safe from any thread.
#ifndef CICALENDAR_CICALENDARCOMPONENTTIMING_H
#define CICALENDAR_CICALENDARCOMPONENTTIMING_H

#include "CICalendar/CICalendarComponentBase.h"
#include "CICalendar/CICalendarDateTime.h"

namespace iCal {
namespace timing {

// end := DTEND (hasEnd true, endFromDuration false); else start + DURATION (endFromDuration
// true, hasEnd kept); else start (both flags kept). Reads through the component's virtual
// readers, so a linked instance takes what it lacks from its master.
void ReadEnd(const CICalendarComponentBase& component, const CICalendarDateTime& start,
             CICalendarDateTime& end, bool& hasEnd, bool& endFromDuration);

// end := midnight at the beginning of the day after start, in start's zone; for a date start
// the date after it, counted as from a duration.
void MoveEndToDayAfter(const CICalendarDateTime& start, CICalendarDateTime& end, bool& endFromDuration);

}  // namespace timing
}  // namespace iCal

#endif
