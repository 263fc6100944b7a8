/*
 * Records an action code together with the given component's UID, sequence, RURL and ETAG, read
 * when the record is made.
 */
#include "CICalendar/CICalendarComponentRecord.h"

#include "CICalendar/CICalendarComponent.h"

namespace iCal {

CICalendarComponentRecord::CICalendarComponentRecord(int32_t action, const CICalendarComponent& component)
    : mAction(action),
      mUID(component.GetUID()),
      mSequence(component.GetSequence()),
      mRURL(component.GetRURL()),
      mETAG(component.GetETAG()) {}

}  // namespace iCal
