#include "CICalendar/CICalendarDateTimeValue.h"

#include <ostream>

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarDateTimeValue::Clone() const {
  return std::make_unique<CICalendarDateTimeValue>(*this);
}

CICalendarValueType CICalendarDateTimeValue::GetValueType() const {
  return mValue.mDateOnly ? eValueDate : eValueDateTime;
}

void CICalendarDateTimeValue::Parse(const std::string& text) { mValue.Parse(text); }

void CICalendarDateTimeValue::Generate(std::ostream& os) const { os << mValue.GetText(); }

}  // namespace iCal
