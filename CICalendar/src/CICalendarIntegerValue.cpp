#include "CICalendar/CICalendarIntegerValue.h"

#include <ostream>

#include "CICalendarDecimal.h"
#include "CICalendarReadable.h"

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarIntegerValue::Clone() const {
  return std::make_unique<CICalendarIntegerValue>(*this);
}

CICalendarValueType CICalendarIntegerValue::GetValueType() const { return eValueInteger; }

void CICalendarIntegerValue::Parse(const std::string& text) {
  // Out-of-range numbers are clamped to the 32-bit limits rather than to those of this
  // platform's 64-bit long.
  std::size_t pos = 0;
  mValue = decimal::Read(text, pos, text.size()).value;
  const bool whole = readable::Integer(text);
  mUnread.Keep(whole, text, whole ? std::string() : std::to_string(mValue));
}

void CICalendarIntegerValue::Generate(std::ostream& os) const {
  mUnread.Generate(os, [this](std::ostream& out) { out << mValue; });
}

}  // namespace iCal
