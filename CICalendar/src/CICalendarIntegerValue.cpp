#include "CICalendar/CICalendarIntegerValue.h"

#include <cctype>
#include <cstdint>
#include <ostream>

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarIntegerValue::Clone() const {
  return std::make_unique<CICalendarIntegerValue>(*this);
}

CICalendarValueType CICalendarIntegerValue::GetValueType() const { return eValueInteger; }

void CICalendarIntegerValue::Parse(const std::string& text) {
  // strtol on a 32-bit long: leading blanks, one sign, digits; out-of-range numbers are
  // clamped to the 32-bit limits rather than to those of this platform's 64-bit long.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t magnitude = 0;
  const int64_t limit = negative ? -int64_t{INT32_MIN} : int64_t{INT32_MAX};
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) magnitude = limit;
    ++i;
  }
  mValue = static_cast<int32_t>(negative ? -magnitude : magnitude);
}

void CICalendarIntegerValue::Generate(std::ostream& os) const { os << mValue; }

}  // namespace iCal
