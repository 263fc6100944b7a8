// The expansion's 64-bit calendar arithmetic must agree with the date-time class wherever the
// date-time class can compute at all: random fields and counts, compared field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "../src/CICalendarRecurrenceCalendar.h"
#include "CICalendar/CICalendarDateTime.h"

using iCal::CICalendarDateTime;
namespace rc = iCal::recurcal;

namespace {

// Prints the six fields as bare numbers, with no padding and no normalising, so two date-times
// compare equal only if every field matches, unnormalised values included; the date-only flag is
// not part of the text.
std::string Fields(const CICalendarDateTime& dt) {
  return std::to_string(dt.mYear) + "-" + std::to_string(dt.mMonth) + "-" +
         std::to_string(dt.mDay) + " " + std::to_string(dt.mHours) + ":" +
         std::to_string(dt.mMinutes) + ":" + std::to_string(dt.mSeconds);
}

class RecurrenceCalendar : public ::testing::Test {
 protected:
  // Both bounds are inclusive, and each draw advances the shared generator, so the order of calls
  // fixes the whole sequence.
  int32_t Uniform(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(mRandom);
  }
  // A normalised date keeps every field in its calendar range; otherwise day, hours, minutes and
  // seconds may be negative or far too large, so that carrying is exercised. The month is always 1
  // to 12 here, as DaysInMonth needs. About one date in five is date-only.
  CICalendarDateTime RandomDate(bool normalised) {
    CICalendarDateTime dt;
    dt.mYear = Uniform(1500, 2600);
    dt.mMonth = Uniform(1, 12);
    dt.mDay = normalised ? Uniform(1, CICalendarDateTime::DaysInMonth(dt.mMonth, dt.mYear))
                         : Uniform(-800, 800);
    dt.mHours = normalised ? Uniform(0, 23) : Uniform(-100, 100);
    dt.mMinutes = normalised ? Uniform(0, 59) : Uniform(-200, 200);
    dt.mSeconds = normalised ? Uniform(0, 59) : Uniform(-200, 200);
    dt.mDateOnly = Uniform(0, 4) == 0;
    return dt;
  }
  // A fixed seed makes every run draw the same dates, so a failure named by SCOPED_TRACE repeats.
  std::mt19937 mRandom{20261212};
};

// The month is widened to -30..30 after the draw, so carries from month into year are exercised
// too; SetNormalised must accept every such input.
TEST_F(RecurrenceCalendar, NormaliseAgrees) {
  for (int i = 0; i < 20000; ++i) {
    CICalendarDateTime theirs = RandomDate(false);
    theirs.mMonth = Uniform(-30, 30);
    CICalendarDateTime ours = theirs;
    SCOPED_TRACE(Fields(theirs));
    ASSERT_TRUE(rc::SetNormalised(ours, ours.mYear, ours.mMonth, ours.mDay, ours.mHours,
                                  ours.mMinutes, ours.mSeconds));
    theirs.Normalise();
    ASSERT_EQ(Fields(ours), Fields(theirs));
  }
}

// Three dates in four are normalised; the unit is drawn as a plain number 0..6 and cast for the
// date-time class.
TEST_F(RecurrenceCalendar, AddUnitsAgrees) {
  for (int i = 0; i < 20000; ++i) {
    CICalendarDateTime theirs = RandomDate(Uniform(0, 3) != 0);
    const int32_t unit = Uniform(0, 6);
    const int32_t n = Uniform(-3000, 3000);
    CICalendarDateTime ours = theirs;
    SCOPED_TRACE(Fields(theirs) + " unit " + std::to_string(unit) + " n " + std::to_string(n));
    // The month step of an unnormalised day is left open by the date-time class.
    if (unit == iCal::eMonths && (theirs.mDay < 1 || theirs.mDay > 28)) continue;
    ASSERT_TRUE(rc::AddUnits(ours, unit, n));
    theirs.AddUnits(static_cast<iCal::CICalendarDateTimeUnit>(unit), n);
    ASSERT_EQ(Fields(ours), Fields(theirs));
  }
}

// Starts on 31 January and on 29 February of several years, stepped forwards and backwards by
// months, so that steps land on shorter months and on Februaries of leap and common years.
TEST_F(RecurrenceCalendar, MonthStepsKeepTheDayLikeTheDateTimeClass) {
  for (const char* start : {"20240131", "20240229", "20000229", "20960229", "17000229"}) {
    for (int32_t n : {1, 2, 5, 12, 24, 48, 300, 1200, -1, -12, -13}) {
      CICalendarDateTime theirs;
      theirs.Parse(start);
      CICalendarDateTime ours = theirs;
      SCOPED_TRACE(std::string(start) + " n " + std::to_string(n));
      ASSERT_TRUE(rc::AddUnits(ours, iCal::eMonths, n));
      theirs.AddUnits(iCal::eMonths, n);
      EXPECT_EQ(Fields(ours), Fields(theirs));
    }
  }
}

TEST_F(RecurrenceCalendar, WeekdayPlacementAgrees) {
  for (int i = 0; i < 20000; ++i) {
    CICalendarDateTime theirs = RandomDate(true);
    const int32_t n = Uniform(-60, 60);
    const auto weekday = static_cast<iCal::CICalendarWeekday>(Uniform(0, 6));
    SCOPED_TRACE(Fields(theirs) + " n " + std::to_string(n) + " wd " + std::to_string(weekday));
    // Weekday and week number must match the date-time class before the two placements are
    // compared.
    ASSERT_EQ(rc::Weekday(theirs.mYear, theirs.mMonth, theirs.mDay), theirs.GetDayOfWeek());
    ASSERT_EQ(rc::WeekNo(theirs.mYear, theirs.mMonth, theirs.mDay), theirs.GetWeekNo());
    CICalendarDateTime byYear = theirs;
    CICalendarDateTime byMonth = theirs;
    // n runs over -60..60, including zero and ordinals larger than any month or year holds of one
    // weekday, so both sides must agree on those as well.
    ASSERT_TRUE(rc::SetYearWeekDay(byYear, n, weekday));
    ASSERT_TRUE(rc::SetMonthWeekDay(byMonth, n, weekday));
    CICalendarDateTime theirsYear = theirs;
    theirsYear.SetYearWeekDay(n, weekday);
    theirs.SetMonthWeekDay(n, weekday);
    ASSERT_EQ(Fields(byYear), Fields(theirsYear));
    ASSERT_EQ(Fields(byMonth), Fields(theirs));
  }
}

// Each refused call returns false and must leave dt as it was; the comparison with before checks
// this after all five.
TEST_F(RecurrenceCalendar, ResultsOutsideTheYearRangeAreRefused) {
  CICalendarDateTime dt;
  dt.Parse("20240101T000000");
  const std::string before = Fields(dt);
  EXPECT_FALSE(rc::AddUnits(dt, iCal::eYears, 2147483647));
  EXPECT_FALSE(rc::AddUnits(dt, iCal::eWeeks, 2147483647));
  EXPECT_FALSE(rc::AddUnits(dt, iCal::eMonths, -2147483647 - 1));
  EXPECT_FALSE(rc::SetYearWeekDay(dt, 2147483647, iCal::eMonday));
  EXPECT_FALSE(rc::SetNormalised(dt, 2024, 1, -2147483647 - 1, 0, 0, 0));
  EXPECT_EQ(Fields(dt), before);
  // Large counts that stay in range are exact.
  EXPECT_TRUE(rc::AddUnits(dt, iCal::eSeconds, 2147483647));
  // 2147483647 s is 24855 days and 11647 s, i.e. 3:14:07; 68 years from 2024 with 17 leap days
  // take 24837 days to 1 January 2092, and the remaining 18 days give 19 January.
  EXPECT_EQ(Fields(dt), "2092-1-19 3:14:7");
}

}  // namespace
