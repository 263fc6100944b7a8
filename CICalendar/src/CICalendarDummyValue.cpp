/*
 * Holds a property value that is cloned by copy and streamed out exactly as stored.
 */
#include "CICalendar/CICalendarDummyValue.h"

#include <ostream>

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarDummyValue::Clone() const {
  return std::make_unique<CICalendarDummyValue>(*this);
}

void CICalendarDummyValue::Generate(std::ostream& os) const { os << mValue; }

}  // namespace iCal
