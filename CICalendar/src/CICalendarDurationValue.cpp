#include "CICalendar/CICalendarDurationValue.h"

#include <cstdint>
#include <ostream>

namespace iCal {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits at pos that fits 32 bits, followed by one of `units`; moves past both and
// gives the unit.
bool ReadPart(const std::string& text, std::size_t& pos, const char* units, char& unit) {
  const std::size_t digits = pos;
  uint64_t value = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
    if (value > 0xFFFFFFFFull) return false;
    ++pos;
  }
  if (pos == digits || pos >= text.size()) return false;
  for (const char* u = units; *u != '\0'; ++u) {
    if (text[pos] == *u) {
      unit = *u;
      ++pos;
      return true;
    }
  }
  return false;
}

// Whether the duration reader takes in every byte of the text: [+-]P, then weeks alone, or
// days with an optional time part, or a time part; the time part is T with hours, minutes and
// seconds in that order, at least one of them. Anything else it reads only in part (a week
// after the T, a date-time, a unit out of order) or not at all.
bool ReadsCompletely(const std::string& text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  if (pos >= text.size() || text[pos] != 'P') return false;
  ++pos;
  char unit = '\0';
  if (pos < text.size() && text[pos] != 'T') {
    if (!ReadPart(text, pos, "WD", unit)) return false;
    if (unit == 'W' || pos == text.size()) return pos == text.size();
  }
  if (pos >= text.size() || text[pos] != 'T') return false;
  ++pos;
  const char* units = "HMS";
  do {
    if (!ReadPart(text, pos, units, unit)) return false;
    units = unit == 'H' ? "MS" : "S";
  } while (pos < text.size() && unit != 'S');
  return pos == text.size();
}

bool Same(const CICalendarDuration& a, const CICalendarDuration& b) {
  return a.mForward == b.mForward && a.mWeeks == b.mWeeks && a.mDays == b.mDays &&
         a.mHours == b.mHours && a.mMinutes == b.mMinutes && a.mSeconds == b.mSeconds;
}

}  // namespace

std::unique_ptr<CICalendarValue> CICalendarDurationValue::Clone() const {
  return std::make_unique<CICalendarDurationValue>(*this);
}

CICalendarValueType CICalendarDurationValue::GetValueType() const { return eValueDuration; }

void CICalendarDurationValue::Parse(const std::string& text) {
  mValue.Parse(text);
  // Producers write an absolute TRIGGER without VALUE=DATE-TIME, or a week inside the time
  // part: written from what the reader made of it, such a text comes back as "P" and the
  // alarm moves to the event's start. Kept, it goes back to the next reader as it came.
  if (ReadsCompletely(text))
    mUnread.reset();
  else
    mUnread = std::make_shared<const Unread>(Unread{text, mValue});
}

void CICalendarDurationValue::Generate(std::ostream& os) const {
  // The text is written back only while the duration is the one read from it; a duration
  // set since then is written as such.
  if (mUnread && Same(mValue, mUnread->mAsRead)) {
    os << mUnread->mText;
    return;
  }
  mValue.Generate(os);
}

}  // namespace iCal
