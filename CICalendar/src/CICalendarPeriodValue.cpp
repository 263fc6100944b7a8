#include "CICalendar/CICalendarPeriodValue.h"

#include <ostream>

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarPeriodValue::Clone() const {
  return std::make_unique<CICalendarPeriodValue>(*this);
}

CICalendarValueType CICalendarPeriodValue::GetValueType() const { return eValuePeriod; }

void CICalendarPeriodValue::Parse(const std::string& text) { mValue.Parse(text); }

void CICalendarPeriodValue::Generate(std::ostream& os) const { mValue.Generate(os); }

}  // namespace iCal
