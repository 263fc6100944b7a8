#include "CICalendar/CICalendarDurationValue.h"

#include <ostream>

#include "CICalendarReadable.h"

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarDurationValue::Clone() const {
  return std::make_unique<CICalendarDurationValue>(*this);
}

CICalendarValueType CICalendarDurationValue::GetValueType() const { return eValueDuration; }

void CICalendarDurationValue::Parse(const std::string& text) {
  mValue.Parse(text);
  // Producers write an absolute TRIGGER without VALUE=DATE-TIME, or a week inside the time
  // part: such a text goes back to the next reader as it came, not as "P".
  const bool whole = readable::Duration(text);
  mUnread.Keep(whole, text, whole ? std::string() : mValue.GetText());
}

void CICalendarDurationValue::Generate(std::ostream& os) const {
  mUnread.Generate(os, [this](std::ostream& out) { mValue.Generate(out); });
}

}  // namespace iCal
