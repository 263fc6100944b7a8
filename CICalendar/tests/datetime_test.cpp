/*
 * Tests CICalendarDateTime: parsing and writing of date text, comparison and zone equality, day
 * counts and leap rules, Normalise, unit addition, week numbers, n-th weekday placement, POSIX
 * seconds through a replaceable zone-offset lookup, subtraction into durations, and endurance on
 * extreme field values. Several tests build their expected values with Python's datetime and
 * calendar modules through RunPython and skip when that fails. Tests that install a lookup hold a
 * LookupGuard, so the process-wide lookup is put back at scope end; the comparison table relies on
 * no lookup being in place (offset 0 for every zone). Many tests read and write the public fields
 * directly, including mPosixCached, to see when the cached POSIX time is dropped.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendarTestSupport.h"

using iCal::CICalendarDateTime;
using iCal::CICalendarTimezone;

namespace {

// Always passes all six fields, so Fields shows no date-only flag even at midnight, unlike the
// three-argument constructor, which the tables show as date-only.
CICalendarDateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return CICalendarDateTime(y, mo, d, h, mi, s);
}

// Prints every stored field unpadded plus the date-only and UTC flags but not the TZID, so a
// stored month of -1 shows as "--1" and zones that differ only by name print alike.
std::string Fields(const CICalendarDateTime& dt) {
  std::ostringstream os;
  os << dt.mYear << '-' << dt.mMonth << '-' << dt.mDay << ' ' << dt.mHours << ':' << dt.mMinutes
     << ':' << dt.mSeconds << (dt.mDateOnly ? " D" : "") << (dt.mTimezone.mUTC ? " Z" : "");
  return os.str();
}

// Restores the process-wide lookup whatever a test installs.
class LookupGuard {
 public:
  // Saves the lookup at construction; the destructor reinstalls it even when an ASSERT leaves the
  // test early.
  LookupGuard() : saved_(CICalendarDateTime::GetTimezoneOffsetLookup()) {}
  ~LookupGuard() { CICalendarDateTime::SetTimezoneOffsetLookup(saved_); }

 private:
  CICalendarDateTime::TimezoneOffsetLookup saved_;
};

}  // namespace

// Every case starts from 2000-02-03 04:05:06, so the fields left at those values show what Parse
// did not write: text too short changes nothing and sets no flag, and a 13-byte text is taken as a
// date with the old time kept.
TEST(DateTimeText, ParseTable) {
  struct Case {
    const char* text;
    const char* expected;  // fields after parsing into 2000-02-03 04:05:06
  } cases[] = {
      {"20240101", "2024-1-1 4:5:6 D"},
      {"20240101T120000Z", "2024-1-1 12:0:0 Z"},
      {"20240101T120000", "2024-1-1 12:0:0"},
      {"20240101T1200", "2024-1-1 4:5:6 D"},  // 13 bytes: a date, time kept
      {"2024010", "2000-2-3 4:5:6"},          // too short: nothing changes
      {"", "2000-2-3 4:5:6"},
      {" 9990101", "999-1-1 4:5:6 D"},
      {"20241345", "2024-13-45 4:5:6 D"},  // stored as written, not normalised
      {"abcdefgh", "0-0-0 4:5:6 D"},
      {"2024-1-1", "2024-0-0 4:5:6 D"},  // "-1" then "-1"? no: bytes 5-6 are "-1" ...
      {"20240101X120000Z", "2024-1-1 4:5:6 D"},
      {"20240101T12a000Z", "2024-1-1 12:0:0 Z"},
  };
  // bytes 5-6 of "2024-1-1" are "-1" and 7-8 "-1": both read as -1.
  cases[9].expected = "2024--1--1 4:5:6 D";
  for (const auto& c : cases) {
    CICalendarDateTime dt = Make(2000, 2, 3, 4, 5, 6);
    dt.Parse(c.text);
    EXPECT_EQ(Fields(dt), c.expected) << c.text;
  }
}

// Parse sets the UTC flag from a trailing Z and clears it without one, but leaves mTZID alone; it
// also drops the cached POSIX time.
TEST(DateTimeText, ParseKeepsTzidAndClearsCache) {
  CICalendarDateTime dt;
  dt.mTimezone.mTZID = "Europe/Berlin";
  dt.mPosixCached = true;
  dt.Parse("20240101T120000Z");
  EXPECT_EQ(dt.mTimezone.mTZID, "Europe/Berlin");
  EXPECT_TRUE(dt.mTimezone.mUTC);
  EXPECT_FALSE(dt.mPosixCached);
  dt.Parse("20240101T120000");
  EXPECT_FALSE(dt.mTimezone.mUTC);
}

// Years are zero-padded to four digits and longer years written in full; fields are written as
// stored, so year 12345, month -1, day 100 gives "12345-1100".
TEST(DateTimeText, GenerateTable) {
  struct Case {
    CICalendarDateTime dt;
    const char* text;
  } cases[] = {
      {CICalendarDateTime(2024, 1, 1), "20240101"},
      {CICalendarDateTime(999, 1, 1), "09990101"},
      {CICalendarDateTime(1, 1, 1), "00010101"},
      {Make(2024, 3, 4, 5, 6, 7), "20240304T050607"},
      {CICalendarDateTime(2024, 3, 4, 5, 6, 7, CICalendarTimezone(true)), "20240304T050607Z"},
      {CICalendarDateTime(2024, 3, 4, 5, 6, 7, CICalendarTimezone(false, "X")), "20240304T050607"},
      {CICalendarDateTime(12345, -1, 100), "12345-1100"},
      {CICalendarDateTime(-5, 1, 1), "-0050101"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.dt.GetText(), c.text);
  CICalendarDateTime back;
  // A default-constructed value parsed from a leading-space date keeps zero time fields and
  // becomes date-only with year 999.
  back.Parse(" 9990101");
  EXPECT_EQ(Fields(back), "999-1-1 0:0:0 D");
}

// Date-only against timed compares dates alone, so 2024-01-01 equals 23:00 UTC that day; floating
// 10:00 equals UTC 10:00 but is below Berlin 10:00:01.
TEST(DateTimeCompare, Table) {
  const CICalendarTimezone utc(true), berlin(false, "Europe/Berlin"), paris(false, "Europe/Paris");
  struct Case {
    CICalendarDateTime a, b;
    int expected;
  } cases[] = {
      {CICalendarDateTime(2024, 1, 1), CICalendarDateTime(2024, 1, 1, 23, 0, 0, utc), 0},
      {CICalendarDateTime(2024, 1, 2), CICalendarDateTime(2024, 1, 1, 23, 0, 0, utc), 1},
      {Make(2024, 1, 1, 10), CICalendarDateTime(2024, 1, 1, 10, 0, 0, utc), 0},
      {Make(2024, 1, 1, 10), CICalendarDateTime(2024, 1, 1, 10, 0, 1, berlin), -1},
      {CICalendarDateTime(2024, 1, 1, 10, 0, 0, berlin), CICalendarDateTime(2024, 1, 1, 10, 0, 0, berlin), 0},
      {CICalendarDateTime(2024, 1, 1, 11, 0, 0, berlin), CICalendarDateTime(2024, 1, 1, 10, 0, 0, berlin), 1},
      // Not equal zones: by seconds; without a lookup both zones have offset 0.
      {CICalendarDateTime(2024, 1, 1, 10, 0, 0, utc), CICalendarDateTime(2024, 1, 1, 9, 0, 0, berlin), 1},
      {CICalendarDateTime(2024, 1, 1, 9, 0, 0, paris), CICalendarDateTime(2024, 1, 1, 9, 0, 0, berlin), 0},
      // Fields compared as stored: month 13 is larger than any normalised month.
      {Make(2023, 13, 1), Make(2024, 1, 1), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.CompareDateTime(c.b), c.expected) << c.a.GetText() << " vs " << c.b.GetText();
    // operator> must agree with CompareDateTime returning 1.
    EXPECT_EQ(c.a > c.b, c.expected == 1);
  }
}

// A floating zone equals any zone, the UTC flag matches UTC whatever the TZID, a UTC zone differs
// from a named non-UTC one, and TZIDs compare case-sensitively.
TEST(DateTimeZone, EqualityRules) {
  const CICalendarTimezone floating, utc(true), a(false, "A"), a2(false, "A"), b(false, "B"),
      aUtc(true, "A"), lowerA(false, "a");
  EXPECT_TRUE(floating == b);
  EXPECT_TRUE(utc == floating);
  EXPECT_TRUE(utc == aUtc);
  EXPECT_FALSE(utc == a);
  EXPECT_TRUE(a == a2);
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == lowerA);
  EXPECT_FALSE(aUtc.IsFloating());
}

// The oracle lists every day from 1901-01-01 through 2100-12-31 with its count from the epoch and
// a weekday numbered Sunday = 0 (isoweekday modulo 7).
TEST(DateTimeArithmetic, DayNumbersAndWeekdaysAgainstPython) {
  bool ok = false;
  const std::string table = iCalTest::RunPython(
      "import datetime\n"
      "d = datetime.date(1901, 1, 1)\n"
      "e = datetime.date(1970, 1, 1)\n"
      "out = []\n"
      "while d.year <= 2100:\n"
      "    out.append('%d %d %d %d %d' % (d.year, d.month, d.day, (d - e).days, d.isoweekday() % 7))\n"
      "    d += datetime.timedelta(days=1)\n"
      "print('\\n'.join(out))\n",
      ok);
  if (!ok) GTEST_SKIP() << "/usr/bin/python3 not available";
  std::istringstream in(table);
  int y, m, d;
  long long days, weekday;
  int rows = 0, failures = 0;
  while (in >> y >> m >> d >> days >> weekday) {
    ++rows;
    const CICalendarDateTime dt(y, m, d);
    // Only the first nine mismatches are reported, so a wholesale break stays readable.
    if (dt.DaysSince1970() != days || dt.GetDayOfWeek() != weekday) {
      if (++failures < 10) ADD_FAILURE() << y << '-' << m << '-' << d << " gives " << dt.DaysSince1970();
    }
    // Month length and leap rule agree with the oracle's calendar in this range.
    if (d == 1 && m == 3) {
      // Ties IsLeapYear to whether February 29 falls exactly one day before March 1 in the
      // computed count.
      EXPECT_EQ(CICalendarDateTime::IsLeapYear(y), CICalendarDateTime(y, 2, 29).DaysSince1970() + 1 == days);
    }
  }
  // 200 years of 365 days plus 49 leap days (1904 to 2096, with 1900 and 2100 excluded) give 73049
  // rows.
  EXPECT_EQ(rows, 73049);
  EXPECT_EQ(failures, 0);
}

TEST(DateTimeArithmetic, DayNumberEdges) {
  EXPECT_EQ(CICalendarDateTime(1970, 1, 1).DaysSince1970(), 0);
  EXPECT_EQ(CICalendarDateTime(1969, 12, 31).DaysSince1970(), -1);
  // Thirty years of 365 days plus seven leap days (1972 to 1996) give 10957 for 2000-01-01; adding
  // 31 + 29 reaches 11017.
  EXPECT_EQ(CICalendarDateTime(2000, 3, 1).DaysSince1970(), 11017);
  EXPECT_EQ(CICalendarDateTime(2101, 1, 1).DaysSince1970(), 47848);
  // Outside 1901-2100 the four-year count still grows by one per day within a year.
  EXPECT_EQ(CICalendarDateTime(2200, 3, 1).DaysSince1970() - CICalendarDateTime(2200, 2, 28).DaysSince1970(), 1);
  // These four cases place the change between leap rules after 1700 and no later than 1800.
  EXPECT_TRUE(CICalendarDateTime::IsLeapYear(1700));  // Julian
  EXPECT_FALSE(CICalendarDateTime::IsLeapYear(1800));
  EXPECT_TRUE(CICalendarDateTime::IsLeapYear(2000));
  EXPECT_FALSE(CICalendarDateTime::IsLeapYear(2100));
}

TEST(DateTimeArithmetic, NormaliseAgainstPython) {
  bool ok = false;
  // The oracle folds the month into the year with floor division, then adds d - 1 days and the
  // time offsets to the first of that month; for example mo = -30 gives fy = y - 3 and fm = 6. The
  // fixed seed keeps the table the same on every run, and every fourth row has a zero time.
  const std::string table = iCalTest::RunPython(
      "import datetime, random\n"
      "r = random.Random(5)\n"
      "for i in range(4000):\n"
      "    y = r.randint(1910, 2090); mo = r.randint(-30, 40); d = r.randint(-800, 800)\n"
      "    h = r.randint(-100, 100); mi = r.randint(-5000, 5000); s = r.randint(-100000, 100000)\n"
      "    if i % 4 == 0: h, mi, s = 0, 0, 0\n"
      "    fy = y + (mo - 1) // 12; fm = (mo - 1) % 12 + 1\n"
      "    t = datetime.datetime(fy, fm, 1) + datetime.timedelta(days=d - 1, hours=h, minutes=mi, seconds=s)\n"
      "    print(y, mo, d, h, mi, s, t.year, t.month, t.day, t.hour, t.minute, t.second)\n",
      ok);
  if (!ok) GTEST_SKIP() << "/usr/bin/python3 not available";
  std::istringstream in(table);
  int v[12];
  int rows = 0;
  while (in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7] >> v[8] >> v[9] >> v[10] >> v[11]) {
    ++rows;
    CICalendarDateTime dt = Make(v[0], v[1], v[2], v[3], v[4], v[5]);
    dt.Normalise();
    // ASSERT stops at the first mismatch, which is printed with its six inputs.
    ASSERT_EQ(Fields(dt), Fields(Make(v[6], v[7], v[8], v[9], v[10], v[11])))
        << v[0] << ' ' << v[1] << ' ' << v[2] << ' ' << v[3] << ' ' << v[4] << ' ' << v[5];
  }
  EXPECT_EQ(rows, 4000);
}

// Each case marks the cache as set to check that Normalise clears it; February 1700 holds 29 days
// and February 1800 holds 28.
TEST(DateTimeArithmetic, NormaliseTable) {
  struct Case {
    CICalendarDateTime in;
    const char* out;
  } cases[] = {
      {Make(2024, 1, 32), "2024-2-1 0:0:0"},
      {Make(2024, 3, 1, 0, 0, -1), "2024-2-29 23:59:59"},
      {Make(2023, 13, 1), "2024-1-1 0:0:0"},
      {Make(2023, 0, 1), "2022-12-1 0:0:0"},
      {Make(2024, 1, 0), "2023-12-31 0:0:0"},
      {CICalendarDateTime(2024, 1, 1), "2024-1-1 0:0:0 D"},
      // Julian February across the switch of leap rules.
      {Make(1700, 2, 30), "1700-3-1 0:0:0"},
      {Make(1800, 2, 29), "1800-3-1 0:0:0"},
  };
  for (auto& c : cases) {
    CICalendarDateTime dt = c.in;
    dt.mPosixCached = true;
    dt.Normalise();
    EXPECT_EQ(Fields(dt), c.out);
    EXPECT_FALSE(dt.mPosixCached);
  }
  CICalendarDateTime dateOnly(2024, 1, 1);
  dateOnly.mHours = 30;
  dateOnly.mMinutes = 7;
  dateOnly.Normalise();
  // Thirty hours carry one day into the date, then the time of a date-only value is zeroed while
  // the flag stays.
  EXPECT_EQ(Fields(dateOnly), "2024-1-2 0:0:0 D");
}

// Huge day counts jump whole cycles and years; the results must equal stepping month by
// month, which the slow reference below does for moderate counts across both leap rules.
TEST(DateTimeArithmetic, NormaliseJumpsMatchMonthStepping) {
  // Takes away or borrows one month length at a time until the day fits; int64 keeps the running
  // sums from overflowing before Make narrows them back.
  auto slow = [](int64_t y, int64_t m, int64_t d) {
    while (d > CICalendarDateTime::DaysInMonth(static_cast<int32_t>(m), static_cast<int32_t>(y))) {
      d -= CICalendarDateTime::DaysInMonth(static_cast<int32_t>(m), static_cast<int32_t>(y));
      if (++m > 12) m = 1, ++y;
    }
    while (d <= 0) {
      if (--m < 1) m = 12, --y;
      d += CICalendarDateTime::DaysInMonth(static_cast<int32_t>(m), static_cast<int32_t>(y));
    }
    return Make(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  };
  // The years straddle the change of leap rules and the day counts sit at and one past 146097 (400
  // Gregorian years) and 1461 (four years), so each cycle jump is hit at its edges.
  const int years[] = {1, 1500, 1740, 1750, 1752, 1753, 1754, 1900, 2024, 2400};
  const int days[] = {-2000000, -400000, -146098, -146097, -1461, -366, -365, 0, 366, 1462, 146097, 146098, 400000, 2000000};
  for (int y : years)
    for (int m : {1, 2, 3, 12})
      for (int d : days) {
        CICalendarDateTime dt = Make(y, m, d);
        dt.Normalise();
        EXPECT_EQ(Fields(dt), Fields(slow(y, m, d))) << y << '-' << m << '-' << d;
      }
}

// A month step whose day does not fit repeats the step until it does: January 31 plus one month is
// March 31, and 2096-02-29 plus twelve months skips 2100 to reach 2104-02-29. A year step instead
// lets February 29 normalise to March 1, and an unknown unit only normalises.
TEST(DateTimeArithmetic, AddUnitsTable) {
  using U = iCal::CICalendarDateTimeUnit;
  struct Case {
    CICalendarDateTime in;
    U unit;
    int n;
    const char* out;
  } cases[] = {
      {Make(2023, 1, 31), iCal::eMonths, 1, "2023-3-31 0:0:0"},
      {Make(2023, 1, 31), iCal::eMonths, -1, "2022-12-31 0:0:0"},
      {Make(2024, 2, 29), iCal::eMonths, 12, "2028-2-29 0:0:0"},
      {Make(2096, 2, 29), iCal::eMonths, 12, "2104-2-29 0:0:0"},
      {Make(2024, 1, 15), iCal::eMonths, 25, "2026-2-15 0:0:0"},
      {Make(2024, 1, 15), iCal::eMonths, -13, "2022-12-15 0:0:0"},
      {Make(2024, 12, 31, 23, 59, 59), iCal::eSeconds, 1, "2025-1-1 0:0:0"},
      {Make(2024, 1, 1), iCal::eMinutes, -1, "2023-12-31 23:59:0"},
      {Make(2024, 1, 1), iCal::eHours, 49, "2024-1-3 1:0:0"},
      {Make(2024, 2, 28), iCal::eDays, 2, "2024-3-1 0:0:0"},
      {Make(2024, 1, 1), iCal::eWeeks, 9, "2024-3-4 0:0:0"},
      {Make(2024, 2, 29), iCal::eYears, 1, "2025-3-1 0:0:0"},
      {Make(2024, 1, 32), static_cast<U>(9), 5, "2024-2-1 0:0:0"},
  };
  for (auto& c : cases) {
    CICalendarDateTime dt = c.in;
    dt.AddUnits(c.unit, c.n);
    EXPECT_EQ(Fields(dt), c.out) << c.in.GetText() << " + " << c.n << " unit " << c.unit;
  }
}

TEST(DateTimeArithmetic, WeekNumbers) {
  EXPECT_EQ(CICalendarDateTime(2024, 1, 6).GetWeekNo(), 2);
  EXPECT_EQ(CICalendarDateTime(2024, 1, 5).GetWeekNo(), 1);
  EXPECT_EQ(CICalendarDateTime(2021, 1, 1).GetWeekNo(), 1);
  EXPECT_EQ(CICalendarDateTime(2021, 1, 9).GetWeekNo(), 2);
  EXPECT_EQ(CICalendarDateTime(2021, 1, 8).GetWeekNo(), 1);
  EXPECT_EQ(CICalendarDateTime(2022, 1, 1).GetWeekNo(), 1);  // a Saturday
  EXPECT_EQ(CICalendarDateTime(2024, 12, 31).GetWeekNo(), 53);
}

// Every case starts on day 17; an n beyond the weekdays in the month rolls on (a fifth February
// Monday is March 4), n of 0 leaves the first of the month, and the year form ignores the month.
TEST(DateTimeArithmetic, NthWeekday) {
  struct Case {
    int y, m, n;
    iCal::CICalendarWeekday wd;
    bool ofYear;
    const char* out;
  } cases[] = {
      {2024, 3, -1, iCal::eSunday, false, "2024-3-31 0:0:0"},
      {2024, 9, 1, iCal::eMonday, false, "2024-9-2 0:0:0"},
      {2024, 9, 1, iCal::eSunday, false, "2024-9-1 0:0:0"},
      {2024, 2, 5, iCal::eMonday, false, "2024-3-4 0:0:0"},  // only four Mondays
      {2024, 9, -1, iCal::eMonday, false, "2024-9-30 0:0:0"},
      {2024, 2, -1, iCal::eThursday, false, "2024-2-29 0:0:0"},
      {2024, 9, 0, iCal::eMonday, false, "2024-9-1 0:0:0"},
      {2024, 5, 1, iCal::eMonday, true, "2024-1-1 0:0:0"},
      {2024, 5, 2, iCal::eSunday, true, "2024-1-14 0:0:0"},
      {2024, 5, -1, iCal::eTuesday, true, "2024-12-31 0:0:0"},
      {2024, 5, -1, iCal::eSunday, true, "2024-12-29 0:0:0"},
      {2023, 5, 53, iCal::eSunday, true, "2023-12-31 0:0:0"},  // 2023 has 53 Sundays
      {2023, 5, 54, iCal::eSunday, true, "2024-1-7 0:0:0"},
  };
  // The 54th Sunday of 2023 lands in 2024, so the year form also rolls past the year's end.
  for (const auto& c : cases) {
    CICalendarDateTime dt = Make(c.y, c.m, 17, 0, 0, 0);
    if (c.ofYear)
      dt.SetYearWeekDay(c.n, c.wd);
    else
      dt.SetMonthWeekDay(c.n, c.wd);
    EXPECT_EQ(Fields(dt), c.out) << c.y << ' ' << c.m << ' ' << c.n << ' ' << c.wd;
  }
}

// Every n-th and n-th last weekday of the months and years 2019-2029 against a day-by-day
// count: the weekday matches, and exactly n-1 such weekdays lie between it and the span's edge.
TEST(DateTimeArithmetic, NthWeekdayAgainstCounting) {
  for (int year = 2019; year <= 2029; ++year) {
    // Month 0 stands for the whole year; starting the year form from June 17 checks that month and
    // day are ignored.
    for (int month = 0; month <= 12; ++month) {  // 0: the whole year
      const bool ofYear = month == 0;
      const CICalendarDateTime first(year, ofYear ? 1 : month, 1);
      const int64_t firstDay = first.DaysSince1970();
      const int64_t length = ofYear ? (CICalendarDateTime::IsLeapYear(year) ? 366 : 365)
                                    : CICalendarDateTime::DaysInMonth(month, year);
      for (int wd = 0; wd < 7; ++wd) {
        for (int n : {1, 2, 3, 4, -1, -2, -3, -4}) {
          CICalendarDateTime dt(year, ofYear ? 6 : month, 17);
          if (ofYear)
            dt.SetYearWeekDay(n, static_cast<iCal::CICalendarWeekday>(wd));
          else
            dt.SetMonthWeekDay(n, static_cast<iCal::CICalendarWeekday>(wd));
          const int64_t at = dt.DaysSince1970() - firstDay;
          ASSERT_TRUE(at >= 0 && at < length) << year << ' ' << month << ' ' << n << ' ' << wd;
          EXPECT_EQ(dt.GetDayOfWeek(), wd);
          int count = 0;
          for (int64_t d = n > 0 ? 0 : at; d <= (n > 0 ? at : length - 1); ++d) {
            // 1970-01-01 was a Thursday, so adding 4 to the day count before taking it modulo 7
            // gives the Sunday = 0 numbering; the count runs from the span start to the result for
            // positive n, and from the result to the span end for negative n.
            if ((firstDay + d + 4) % 7 == wd) ++count;
          }
          EXPECT_EQ(count, n > 0 ? n : -n) << year << ' ' << month << ' ' << n << ' ' << wd;
        }
      }
    }
  }
}

TEST(DateTimePosix, UtcAgainstPython) {
  bool ok = false;
  // timegm gives the UTC seconds of each tuple; days up to 28 keep every random date valid in any
  // month.
  const std::string table = iCalTest::RunPython(
      "import calendar, random\n"
      "r = random.Random(7)\n"
      "for i in range(2000):\n"
      "    t = (r.randint(1901, 2100), r.randint(1, 12), r.randint(1, 28), r.randint(0, 23), r.randint(0, 59), r.randint(0, 59))\n"
      "    print(*t, calendar.timegm(t + (0, 0, 0)))\n",
      ok);
  if (!ok) GTEST_SKIP() << "/usr/bin/python3 not available";
  std::istringstream in(table);
  int v[6];
  long long expected;
  int rows = 0;
  while (in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> expected) {
    ++rows;
    const CICalendarDateTime dt(v[0], v[1], v[2], v[3], v[4], v[5], CICalendarTimezone(true));
    ASSERT_EQ(dt.GetPosixTime(), expected) << dt.GetText();
  }
  EXPECT_EQ(rows, 2000);
}

namespace {
// Only "Test/Plus1" is known, at 3600 seconds; any other name returns false, which GetPosixTime
// treats as offset 0.
bool FakeLookup(const CICalendarDateTime& dt, int32_t& offset) {
  if (dt.mTimezone.mTZID == "Test/Plus1") {
    offset = 3600;
    return true;
  }
  return false;
}
}  // namespace

TEST(DateTimePosix, ZoneLookupSeamAndCache) {
  LookupGuard guard;
  CICalendarDateTime::SetTimezoneOffsetLookup(&FakeLookup);
  CICalendarDateTime zoned(2024, 1, 1, 10, 0, 0, CICalendarTimezone(false, "Test/Plus1"));
  const int64_t base = CICalendarDateTime(2024, 1, 1, 10, 0, 0, CICalendarTimezone(true)).GetPosixTime();
  // 10:00 in a zone one hour ahead is 09:00 UTC, hence base - 3600.
  EXPECT_EQ(zoned.GetPosixTime(), base - 3600);
  // Unknown zone: offset 0. UTC flag beats the TZID.
  EXPECT_EQ(CICalendarDateTime(2024, 1, 1, 10, 0, 0, CICalendarTimezone(false, "Nope")).GetPosixTime(), base);
  EXPECT_EQ(CICalendarDateTime(2024, 1, 1, 10, 0, 0, CICalendarTimezone(true, "Test/Plus1")).GetPosixTime(), base);
  // Cached: direct assignment does not clear it; Normalise does.
  zoned.mHours = 11;
  // The zoned time is cached after the first call, so changing mHours alone still yields the old
  // seconds until Normalise drops the cache.
  EXPECT_EQ(zoned.GetPosixTime(), base - 3600);
  zoned.Normalise();
  EXPECT_EQ(zoned.GetPosixTime(), base);
  // Floating is computed afresh each time.
  CICalendarDateTime floating = Make(2024, 1, 1, 10);
  EXPECT_EQ(floating.GetPosixTime(), base);
  floating.mHours = 11;
  // A floating time keeps no cache, so the changed hour shows at once.
  EXPECT_EQ(floating.GetPosixTime(), base + 3600);
  // Zoned vs UTC compares by seconds through the lookup.
  const CICalendarDateTime utc10(2024, 1, 1, 10, 0, 0, CICalendarTimezone(true));
  const CICalendarDateTime plus1At1030(2024, 1, 1, 10, 30, 0, CICalendarTimezone(false, "Test/Plus1"));
  // 10:30 at +1 is 09:30 UTC, earlier than 10:00 UTC.
  EXPECT_EQ(plus1At1030.CompareDateTime(utc10), -1);
}

// Whole weeks are written as weeks (14 days is P2W) and a zero difference as "P"; UTC 12:00 minus
// 12:00 at +1, which is 11:00 UTC, gives PT1H.
TEST(DateTimeSubtract, Table) {
  LookupGuard guard;
  CICalendarDateTime::SetTimezoneOffsetLookup(&FakeLookup);
  const CICalendarTimezone utc(true), plus1(false, "Test/Plus1");
  struct Case {
    CICalendarDateTime a, b;
    const char* duration;
  } cases[] = {
      {Make(2024, 1, 1, 12), Make(2024, 1, 1, 10), "PT2H"},
      {Make(2024, 1, 1, 10), Make(2024, 1, 1, 12), "-PT2H"},
      {Make(2024, 1, 15), Make(2024, 1, 1), "P2W"},
      {CICalendarDateTime(2024, 1, 1, 12, 0, 0, utc), CICalendarDateTime(2024, 1, 1, 12, 0, 0, plus1), "PT1H"},
      // A floating side is read in the other side's zone.
      {Make(2024, 1, 1, 12), CICalendarDateTime(2024, 1, 1, 12, 0, 0, plus1), "P"},
      {CICalendarDateTime(2024, 1, 1, 12, 0, 0, utc), Make(2024, 1, 1, 12), "P"},
      {Make(2024, 1, 2, 13, 0, 1), CICalendarDateTime(2024, 1, 1, 12, 0, 0, plus1), "P1DT1H0M1S"},
      // Beyond 32 bits of seconds the difference wraps.
      {CICalendarDateTime(2100, 1, 1, 0, 0, 0, utc), CICalendarDateTime(1970, 1, 1, 0, 0, 0, utc), "-P2228DT6H28M16S"},
  };
  // For the wrapping case, 4102444800 seconds minus 2^32 is -192522496, which is 2228 days, 6
  // hours, 28 minutes and 16 seconds.
  for (const auto& c : cases) EXPECT_EQ(c.a.Subtract(c.b).GetText(), c.duration) << c.a.GetText() << " - " << c.b.GetText();
}

TEST(DateTimeNow, IsUtcAndCurrent) {
  const std::time_t before = std::time(nullptr);
  const CICalendarDateTime now = CICalendarDateTime::GetNowUTC();
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(now.mTimezone.mUTC);
  EXPECT_TRUE(now.mTimezone.mTZID.empty());
  EXPECT_FALSE(now.mDateOnly);
  EXPECT_FALSE(now.mPosixCached);
  // POSIX time has whole-second resolution, so the value must lie between the two time() readings.
  EXPECT_GE(now.GetPosixTime(), before);
  EXPECT_LE(now.GetPosixTime(), after);
}

// Hostile fields: every operation must end quickly, read no table out of range and overflow
// nothing (the sanitizer build turns either into a failure).
TEST(DateTimeHostile, EveryOperationEnds) {
  // The constructor puts a into month, hours and seconds and b into day and minutes, so every pair
  // of extreme and boundary values meets each field.
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -100000, -13, -1, 0, 1, 12, 13, 45, 100000, INT32_MAX - 1, INT32_MAX};
  for (int32_t a : values)
    for (int32_t b : values) {
      CICalendarDateTime dt(2024, a, b, a, b, a);
      (void)dt.DaysSince1970();
      (void)dt.GetWeekNo();
      (void)dt.GetPosixTime();
      (void)dt.GetText();
      (void)CICalendarDateTime::DaysInMonth(a, b);
      (void)CICalendarDateTime::DaysUpToMonth(a, b);
      CICalendarDateTime n = dt;
      n.Normalise();
      // Whatever the input, Normalise must leave month and day inside their calendar ranges.
      EXPECT_GE(n.mMonth, 1);
      EXPECT_LE(n.mMonth, 12);
      EXPECT_GE(n.mDay, 1);
      EXPECT_LE(n.mDay, 31);
      for (auto unit : {iCal::eSeconds, iCal::eMinutes, iCal::eHours, iCal::eDays, iCal::eWeeks, iCal::eMonths, iCal::eYears}) {
        CICalendarDateTime m = dt;
        m.AddUnits(unit, b);
      }
      CICalendarDateTime w = dt;
      w.SetMonthWeekDay(b, iCal::eFriday);
      w = dt;
      w.SetYearWeekDay(b, iCal::eMonday);
      CICalendarDateTime s = dt;
      // The product is formed in int64, so the multiplication itself cannot overflow even for two
      // INT32 extremes.
      s.AddSeconds(int64_t{a} * b);
      (void)dt.Subtract(CICalendarDateTime(b, a, 1));
    }
  // A month addition whose day no month can hold still ends.
  CICalendarDateTime day45 = Make(2024, 1, 45);
  // Day 45 fits no month, so a step that waits for a fitting day must still give up and return.
  day45.AddUnits(iCal::eMonths, 12);
  CICalendarDateTime day31 = Make(2024, 4, 31);
  // April has 30 days, so even a zero-month step has to settle day 31 into a valid positive day.
  day31.AddUnits(iCal::eMonths, 0);
  EXPECT_GE(day31.mDay, 1);
}
