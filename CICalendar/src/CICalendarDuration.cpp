/*
 * Converts durations between a signed number of seconds and the P…W or P…DT…H…M…S text. The
 * seconds constructor stores whole weeks when the magnitude divides evenly, otherwise days, hours,
 * minutes and seconds. Parse fills fields in the text's order and stops at the first byte it does
 * not expect. Generate writes only the nonzero fields. GetTotalSeconds sums the fields in wrapping
 * 32-bit arithmetic.
 */
#include "CICalendar/CICalendarDuration.h"

#include <cctype>
#include <ostream>

#include "CICalendar/CICalendarTextSink.h"

namespace iCal {

namespace {

const uint64_t kWeek = 604800;

// strtoul on a 32-bit unsigned long: leading blanks, one sign (a minus negates modulo 2^32),
// digits. Returns false on a range error (magnitude beyond 32 bits). Without digits the
// position does not move and the number is 0.
bool ReadNumber(const std::string& text, std::size_t& pos, uint32_t& number) {
  std::size_t i = pos;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t digits = i;
  uint64_t value = 0;
  bool range = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFull) {
      range = true;
      value = 0xFFFFFFFFull;  // keeps the multiplication bounded while the digits run on
    }
    ++i;
  }
  // Without digits the number is 0 and pos stays, so "PD" sets days to 0.
  if (i == digits) {
    number = 0;
    return true;
  }
  pos = i;
  // An oversized number still moves pos past its digits but leaves `number` unchanged, and Parse
  // then stops.
  if (range) return false;
  const uint32_t magnitude = static_cast<uint32_t>(value);
  // A minus wraps modulo 2^32, so "-1" gives 4294967295.
  number = negative ? 0u - magnitude : magnitude;
  return true;
}

char At(const std::string& text, std::size_t pos) { return pos < text.size() ? text[pos] : '\0'; }

}  // namespace

CICalendarDuration::CICalendarDuration(int64_t seconds) {
  mForward = seconds >= 0;
  const uint64_t magnitude =
      seconds >= 0 ? static_cast<uint64_t>(seconds) : 0 - static_cast<uint64_t>(seconds);
  // For example, 1209600 seconds gives 2 weeks, and 90061 gives 1 day, 1 hour, 1 minute and 1
  // second.
  if (magnitude % kWeek == 0) {
    mWeeks = static_cast<uint32_t>(magnitude / kWeek);
    return;
  }
  mSeconds = static_cast<uint32_t>(magnitude % 60);
  mMinutes = static_cast<uint32_t>((magnitude / 60) % 60);
  mHours = static_cast<uint32_t>((magnitude / 3600) % 24);
  mDays = static_cast<uint32_t>(magnitude / 86400);
}

// Parse never clears a field, so a unit absent from the text keeps its earlier value.
void CICalendarDuration::Parse(const std::string& text) {
  std::size_t pos = 0;
  mForward = true;
  if (At(text, pos) == '-') {
    mForward = false;
    ++pos;
  } else if (At(text, pos) == '+') {
    ++pos;
  }
  if (At(text, pos) != 'P') return;
  ++pos;
  uint32_t n = 0;
  if (At(text, pos) != 'T') {
    if (!ReadNumber(text, pos, n)) return;
    const char unit = At(text, pos);
    if (unit == 'W') {
      mWeeks = n;
      return;
    }
    if (unit != 'D') return;
    mDays = n;
    ++pos;
    // Days without a following T end the reading, as in "P3D".
    if (At(text, pos) != 'T') return;
  }
  ++pos;  // the "T"
  if (!ReadNumber(text, pos, n)) return;
  if (At(text, pos) == 'H') {
    mHours = n;
    // Reading stops when the unit was the text's last byte, as in "PT1H".
    if (++pos >= text.size()) return;
    if (!ReadNumber(text, pos, n)) return;
  }
  if (At(text, pos) == 'M') {
    mMinutes = n;
    if (++pos >= text.size()) return;
    if (!ReadNumber(text, pos, n)) return;
  }
  if (At(text, pos) == 'S') mSeconds = n;
}

void CICalendarDuration::Generate(std::ostream& os) const {
  if (!mForward) os << '-';
  os << 'P';
  // Weeks, when set, are written alone, and every other field is ignored.
  if (mWeeks != 0) {
    os << mWeeks << 'W';
    return;
  }
  if (mDays != 0) os << mDays << 'D';
  // An all-zero duration writes only "P".
  if (mHours != 0 || mMinutes != 0 || mSeconds != 0) os << 'T';
  if (mHours != 0) os << mHours << 'H';
  // Zero minutes are still written between hours and seconds, so 1 hour 5 seconds gives PT1H0M5S.
  if (mMinutes != 0 || (mHours != 0 && mSeconds != 0)) os << mMinutes << 'M';
  if (mSeconds != 0) os << mSeconds << 'S';
}

std::string CICalendarDuration::GetText() const {
  CICalendarTextStream os;
  Generate(os);
  return os.TakeText();
}

int32_t CICalendarDuration::GetTotalSeconds() const {
  // The sign is applied by negating modulo 2^32, so one hour backward returns -3600.
  const uint32_t magnitude = ((((mWeeks * 7u + mDays) * 24u + mHours) * 60u + mMinutes) * 60u) + mSeconds;
  return static_cast<int32_t>(mForward ? magnitude : 0u - magnitude);
}

}  // namespace iCal
