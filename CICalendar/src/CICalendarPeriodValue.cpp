/*
 * Wraps a CICalendarPeriod as a PERIOD value. Parse gives mUnread the text it read, whether
 * readable::Period accepts that text, and, when it does not, the period's own rendering. Generate
 * hands mUnread a writer for the period.
 */
#include "CICalendar/CICalendarPeriodValue.h"

#include <ostream>

#include "CICalendarReadable.h"

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarPeriodValue::Clone() const {
  return std::make_unique<CICalendarPeriodValue>(*this);
}

CICalendarValueType CICalendarPeriodValue::GetValueType() const { return eValuePeriod; }

void CICalendarPeriodValue::Parse(const std::string& text) {
  mValue.Parse(text);
  const bool whole = readable::Period(text);
  mUnread.Keep(whole, text, whole ? std::string() : mValue.GetText());
}

void CICalendarPeriodValue::Generate(std::ostream& os) const {
  mUnread.Generate(os, [this](std::ostream& out) { mValue.Generate(out); });
}

}  // namespace iCal
