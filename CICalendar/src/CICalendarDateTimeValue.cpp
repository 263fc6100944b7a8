#include "CICalendar/CICalendarDateTimeValue.h"

#include <ostream>

#include "CICalendarTextAppend.h"

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarDateTimeValue::Clone() const {
  return std::make_unique<CICalendarDateTimeValue>(*this);
}

CICalendarValueType CICalendarDateTimeValue::GetValueType() const {
  return mValue.mDateOnly ? eValueDate : eValueDateTime;
}

void CICalendarDateTimeValue::Parse(const std::string& text) { mValue.Parse(text); }

void CICalendarDateTimeValue::Generate(std::ostream& os) const {
  std::string text;
  textappend::AppendDateTime(text, mValue);
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace iCal
