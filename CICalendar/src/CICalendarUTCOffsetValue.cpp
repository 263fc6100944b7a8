#include "CICalendar/CICalendarUTCOffsetValue.h"

#include <cstdio>
#include <ostream>

#include "CICalendarDecimal.h"
#include "CICalendarReadable.h"

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarUTCOffsetValue::Clone() const {
  return std::make_unique<CICalendarUTCOffsetValue>(*this);
}

CICalendarValueType CICalendarUTCOffsetValue::GetValueType() const { return eValueUTCOffset; }

void CICalendarUTCOffsetValue::Parse(const std::string& text) {
  Read(text);
  // An offset of 100 hours or more has no text of this form: written from the number it
  // would come out as some other text ("+999999" as "+1004039").
  const bool whole = readable::UTCOffset(text) && mValue > -100 * 3600 && mValue < 100 * 3600;
  mUnread.Keep(whole, text, whole ? std::string() : Canonical());
}

void CICalendarUTCOffsetValue::Read(const std::string& text) {
  if (text.size() != 5 && text.size() != 7) {
    mValue = 0;
    return;
  }
  int32_t seconds = decimal::Field(text, 1, 2) * 3600 + decimal::Field(text, 3, 2) * 60;
  if (text.size() == 7) seconds += decimal::Field(text, 5, 2);
  // Any first byte other than "+" counts as a minus.
  mValue = text[0] == '+' ? seconds : -seconds;
}

void CICalendarUTCOffsetValue::Generate(std::ostream& os) const {
  mUnread.Generate(os, [this](std::ostream& out) { out << Canonical(); });
}

std::string CICalendarUTCOffsetValue::Canonical() const {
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
  return buffer;
}

}  // namespace iCal
