/*
 * Clone makes an owned copy of a recurrence value by copy-constructing it.
 */
#include "CICalendar/CICalendarRecurrenceValue.h"

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarRecurrenceValue::Clone() const {
  return std::make_unique<CICalendarRecurrenceValue>(*this);
}

}  // namespace iCal
