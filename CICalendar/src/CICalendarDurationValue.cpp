#include "CICalendar/CICalendarDurationValue.h"

#include <ostream>

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarDurationValue::Clone() const {
  return std::make_unique<CICalendarDurationValue>(*this);
}

CICalendarValueType CICalendarDurationValue::GetValueType() const { return eValueDuration; }

void CICalendarDurationValue::Parse(const std::string& text) { mValue.Parse(text); }

void CICalendarDurationValue::Generate(std::ostream& os) const { mValue.Generate(os); }

}  // namespace iCal
