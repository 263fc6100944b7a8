/*
 * Derives a component's end from its start. ReadEnd takes DTEND, else start plus DURATION, else
 * the start itself. MoveEndToDayAfter replaces the end with the day after the start. Each writes
 * its flags only in the cases its code reaches.
 */
#include "CICalendarComponentTiming.h"

#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarDuration.h"

namespace iCal {
namespace timing {

void ReadEnd(const CICalendarComponentBase& component, const CICalendarDateTime& start,
             CICalendarDateTime& end, bool& hasEnd, bool& endFromDuration) {
  if (component.GetPropertyValue("DTEND", end)) {
    hasEnd = true;
    endFromDuration = false;
    return;
  }
  CICalendarDuration duration;
  if (component.GetPropertyValue("DURATION", duration)) {
    end = CICalendarComponentRecur::AddDuration(start, duration);
    endFromDuration = true;
  } else {
    end = start;
  }
}

void MoveEndToDayAfter(const CICalendarDateTime& start, CICalendarDateTime& end, bool& endFromDuration) {
  end = start;
  end.mDay += 1;
  end.Normalise();  // also drops the start's cached posix time
  // A date start keeps its date-only end and counts as duration-derived; a timed start has its
  // clock reset to midnight below.
  endFromDuration = start.mDateOnly;
  if (start.mDateOnly) return;
  end.mHours = 0;
  end.mMinutes = 0;
  end.mSeconds = 0;
}

}  // namespace timing
}  // namespace iCal
