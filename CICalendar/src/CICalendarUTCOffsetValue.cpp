#include "CICalendar/CICalendarUTCOffsetValue.h"

#include <cctype>
#include <cstdio>
#include <ostream>

namespace iCal {

namespace {

// A two-byte field read like atoi: leading blanks, one sign, digits.
int32_t TwoByteNumber(const std::string& text, std::size_t start) {
  std::size_t i = start;
  const std::size_t end = start + 2;
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int32_t value = 0;
  while (i < end && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  return negative ? -value : value;
}

}  // namespace

std::unique_ptr<CICalendarValue> CICalendarUTCOffsetValue::Clone() const {
  return std::make_unique<CICalendarUTCOffsetValue>(*this);
}

CICalendarValueType CICalendarUTCOffsetValue::GetValueType() const { return eValueUTCOffset; }

void CICalendarUTCOffsetValue::Parse(const std::string& text) {
  if (text.size() != 5 && text.size() != 7) {
    mValue = 0;
    return;
  }
  int32_t seconds = TwoByteNumber(text, 1) * 3600 + TwoByteNumber(text, 3) * 60;
  if (text.size() == 7) seconds += TwoByteNumber(text, 5);
  // Any first byte other than "+" counts as a minus.
  mValue = text[0] == '+' ? seconds : -seconds;
}

void CICalendarUTCOffsetValue::Generate(std::ostream& os) const {
  const int64_t magnitude = mValue < 0 ? -int64_t{mValue} : int64_t{mValue};
  char buffer[64];
  const long long hours = magnitude / 3600;
  const long long minutes = (magnitude / 60) % 60;
  const long long seconds = magnitude % 60;
  if (seconds != 0)
    std::snprintf(buffer, sizeof buffer, "%c%02lld%02lld%02lld", mValue < 0 ? '-' : '+', hours, minutes,
                  seconds);
  else
    std::snprintf(buffer, sizeof buffer, "%c%02lld%02lld", mValue < 0 ? '-' : '+', hours, minutes);
  os << buffer;
}

}  // namespace iCal
