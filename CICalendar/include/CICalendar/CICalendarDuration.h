// A signed iCalendar length of time (weeks, or days and a time part, with a direction),
// with the DURATION text form. Weeks and days are fixed numbers of seconds: no calendar
// rule is involved. A plain value; not synchronised.
#ifndef CICALENDAR_CICALENDARDURATION_H
#define CICALENDAR_CICALENDARDURATION_H

#include <cstdint>
#include <iosfwd>
#include <string>

namespace iCal {

class CICalendarDuration {
 public:
  CICalendarDuration() = default;
  // Splits a signed number of seconds: whole weeks when the magnitude is a multiple of a
  // week (zero included), else days, hours, minutes and seconds with weeks 0.
  explicit CICalendarDuration(int64_t seconds);
  ~CICalendarDuration() = default;
  CICalendarDuration(const CICalendarDuration&) = default;
  CICalendarDuration& operator=(const CICalendarDuration&) = default;

  // Reads DURATION text. Parts the text does not name keep their values, so parse into a
  // fresh object. Malformed text stops the reading where it goes wrong; never fails loudly.
  void Parse(const std::string& text);
  // Writes DURATION text ("P" alone for an all-zero duration).
  void Generate(std::ostream& os) const;
  std::string GetText() const;

  // The signed length in seconds, computed in 32 bits as the writers of this format always
  // have: a length beyond about 68 years wraps (without undefined behaviour).
  int32_t GetTotalSeconds() const;

  bool mForward = true;  // clear for a negative duration
  uint32_t mWeeks = 0;
  uint32_t mDays = 0;
  uint32_t mHours = 0;
  uint32_t mMinutes = 0;
  uint32_t mSeconds = 0;
};

}  // namespace iCal

#endif
