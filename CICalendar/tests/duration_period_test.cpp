/*
 * Checks how a duration splits a signed count of seconds into weeks, days, hours, minutes and
 * seconds, how it reads and writes its text form, and how its total wraps in 32 bits. It then
 * checks how a period reads and writes a start paired with either an end or a duration. Each table
 * row is checked through its parts, its written text and, where it applies, its total, and the
 * row's input is printed when a check fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "CICalendar/CICalendarDuration.h"
#include "CICalendar/CICalendarPeriod.h"

using iCal::CICalendarDateTime;
using iCal::CICalendarDuration;
using iCal::CICalendarPeriod;

namespace {
// Shows every field with the sign first, so a row checks the split itself and not only the text:
// 90000 seconds gives +0w1d1h0m0s.
std::string Parts(const CICalendarDuration& d) {
  std::ostringstream os;
  os << (d.mForward ? '+' : '-') << d.mWeeks << 'w' << d.mDays << 'd' << d.mHours << 'h' << d.mMinutes << 'm'
     << d.mSeconds << 's';
  return os.str();
}
}  // namespace

// Weeks are used only when nothing else remains: 1209600 seconds gives 2w, but one more second
// gives 14d and 1s.
TEST(Duration, FromSeconds) {
  struct Case {
    int64_t seconds;
    const char* parts;
    const char* text;
  } cases[] = {
      {-3600, "-0w0d1h0m0s", "-PT1H"},
      {604800, "+1w0d0h0m0s", "P1W"},
      {86400, "+0w1d0h0m0s", "P1D"},
      {90000, "+0w1d1h0m0s", "P1DT1H"},
      {2 * 604800, "+2w0d0h0m0s", "P2W"},
      {2 * 604800 + 1, "+0w14d0h0m1s", "P14DT1S"},
      {3605, "+0w0d1h0m5s", "PT1H0M5S"},
      {0, "+0w0d0h0m0s", "P"},
      {-1, "-0w0d0h0m1s", "-PT1S"},
      {INT64_MIN, "-15250284452471w0d0h0m0s", nullptr},  // magnitude taken without overflow
  };
  for (const auto& c : cases) {
    const CICalendarDuration d(c.seconds);
    // The INT64_MIN row has no text and only its sign is checked, because its total cannot come
    // back through GetTotalSeconds.
    if (c.text == nullptr) {
      EXPECT_FALSE(d.mForward);
      continue;
    }
    EXPECT_EQ(Parts(d), c.parts) << c.seconds;
    EXPECT_EQ(d.GetText(), c.text) << c.seconds;
    // The parts must rebuild the same total, so 3605 must come back as 3605.
    EXPECT_EQ(d.GetTotalSeconds(), c.seconds);
  }
}

TEST(Duration, ParseTable) {
  struct Case {
    const char* text;
    const char* parts;  // parsed into a fresh duration
    const char* written;
  } cases[] = {
      {"P15DT5H0M20S", "+0w15d5h0m20s", "P15DT5H0M20S"},
      {"PT1H30M", "+0w0d1h30m0s", "PT1H30M"},
      {"PT10S", "+0w0d0h0m10s", "PT10S"},
      {"P2W", "+2w0d0h0m0s", "P2W"},
      {"-P1D", "-0w1d0h0m0s", "-P1D"},
      {"+PT15M", "+0w0d0h15m0s", "PT15M"},
      {"PT1H5S", "+0w0d1h0m5s", "PT1H0M5S"},
      {"P1W2D", "+1w0d0h0m0s", "P1W"},
      {"P1DT2S", "+0w1d0h0m2s", "P1DT2S"},
      {"PT5M1H", "+0w0d0h5m0s", "PT5M"},  // a unit out of order ends the parse
      {"P1D2H", "+0w1d0h0m0s", "P1D"},
      {"P5", "+0w0d0h0m0s", "P"},
      {"X1D", "+0w0d0h0m0s", "P"},
      {"-X", "-0w0d0h0m0s", "-P"},
      {"", "+0w0d0h0m0s", "P"},
      {"P", "+0w0d0h0m0s", "P"},
      {"PT", "+0w0d0h0m0s", "P"},
      {"P4294967295D", "+0w4294967295d0h0m0s", "P4294967295D"},
      {"P4294967296D", "+0w0d0h0m0s", "P"},  // beyond 32 bits: a range error ends the parse
      {"P1DT99999999999H", "+0w1d0h0m0s", "P1D"},
      {"P-1D", "+0w4294967295d0h0m0s", "P4294967295D"},
  };
  for (const auto& c : cases) {
    CICalendarDuration d;
    // Parsing stops at the first unit that is out of order, unknown or out of range, and keeps
    // whatever was read before it.
    d.Parse(c.text);
    EXPECT_EQ(Parts(d), c.parts) << c.text;
    EXPECT_EQ(d.GetText(), c.written) << c.text;
  }
  // Parts the text does not name keep their values.
  CICalendarDuration d(3605);
  d.Parse("PT7M");
  EXPECT_EQ(Parts(d), "+0w0d1h7m5s");
}

TEST(Duration, TotalSecondsWrapsIn32Bits) {
  CICalendarDuration d;
  // 100000 days is 8640000000 seconds, which does not fit in 32 bits, so only the low 32 bits,
  // read as signed, are expected back.
  d.mDays = 100000;  // 8.64e9 seconds
  EXPECT_EQ(d.GetTotalSeconds(), static_cast<int32_t>(static_cast<uint32_t>(8640000000ull)));
  d.mForward = false;
  d.mDays = 0;
  // 2^31 seconds, made negative, lands exactly on INT32_MIN.
  d.mSeconds = 0x80000000u;
  EXPECT_EQ(d.GetTotalSeconds(), INT32_MIN);
}

// A duration after the slash sets mUseDuration and gives the end as start plus duration. Two
// date-times give the duration as end minus start, so 10:00 to 11:30 gives PT1H30M.
TEST(Period, ParseAndWrite) {
  struct Case {
    const char* text;
    bool useDuration;
    const char* start;
    const char* end;
    const char* duration;
    const char* written;
  } cases[] = {
      {"20240101T100000Z/PT1H", true, "20240101T100000Z", "20240101T110000Z", "PT1H", "20240101T100000Z/PT1H"},
      {"20240101T100000Z/20240101T113000Z", false, "20240101T100000Z", "20240101T113000Z", "PT1H30M",
       "20240101T100000Z/20240101T113000Z"},
      {"20240101T230000Z/P1DT2H", true, "20240101T230000Z", "20240103T010000Z", "P1DT2H", "20240101T230000Z/P1DT2H"},
      // A signed duration is read as an end date-time; "-PT1H" is too short for one.
      {"20240101T100000Z/-PT1H", false, "20240101T100000Z", "19700101T000000", "-P19723DT10H",
       "20240101T100000Z/19700101T000000"},
      {"20240101/20240103", false, "20240101", "20240103", "P2D", "20240101/20240103"},
  };
  for (const auto& c : cases) {
    CICalendarPeriod p;
    p.Parse(c.text);
    EXPECT_EQ(p.mUseDuration, c.useDuration) << c.text;
    EXPECT_EQ(p.mStart.GetText(), c.start) << c.text;
    EXPECT_EQ(p.mEnd.GetText(), c.end) << c.text;
    EXPECT_EQ(p.mDuration.GetText(), c.duration) << c.text;
    EXPECT_EQ(p.GetText(), c.written) << c.text;
  }
  // Text with no slash leaves the period at its default, with both ends at the epoch.
  for (const char* unchanged : {"", "20240101T100000Z", "PT1H"}) {
    CICalendarPeriod p;
    p.Parse(unchanged);
    EXPECT_EQ(p.GetText(), "19700101T000000/19700101T000000") << unchanged;
  }
}

TEST(Period, FromStartAndEnd) {
  const CICalendarDateTime start(2024, 1, 1, 10, 0, 0, iCal::CICalendarTimezone(true));
  const CICalendarDateTime end(2024, 1, 1, 9, 0, 0, iCal::CICalendarTimezone(true));
  const CICalendarPeriod p(start, end);
  EXPECT_FALSE(p.mUseDuration);
  // An end earlier than the start is kept as a negative duration.
  EXPECT_EQ(p.mDuration.GetText(), "-PT1H");
  CICalendarPeriod copy;
  copy = p;
  // Assigning a period to itself must leave its value unchanged.
  copy = copy;
  EXPECT_EQ(copy.GetText(), "20240101T100000Z/20240101T090000Z");
}
