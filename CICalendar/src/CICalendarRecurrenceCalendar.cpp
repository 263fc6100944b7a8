#include "CICalendarRecurrenceCalendar.h"

namespace iCal {
namespace recurcal {

namespace {

constexpr int32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int32_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The leap-year switch of the date-time class: Julian through 1752, Gregorian from 1753.
constexpr int64_t kGregorianFrom = 1753;

// Leap years in [1, year), negative for a year below 1: a plain count, so that day indices
// below are continuous across the switch (there is no dropped span of days here).
int64_t JulianLeapsBefore(int64_t year) { return FloorDiv(year - 1, 4); }
int64_t GregorianLeapsBefore(int64_t year) {
  return FloorDiv(year - 1, 4) - FloorDiv(year - 1, 100) + FloorDiv(year - 1, 400);
}
int64_t LeapsBefore(int64_t year) {
  if (year <= kGregorianFrom) return JulianLeapsBefore(year);
  return JulianLeapsBefore(kGregorianFrom) + GregorianLeapsBefore(year) -
         GregorianLeapsBefore(kGregorianFrom);
}

// Days from 1 January of year 1 to 1 January of `year` in this calendar.
int64_t DaysBeforeYear(int64_t year) { return 365 * (year - 1) + LeapsBefore(year); }

// The inverse of DaysBeforeYear + day of year: a first estimate by the mean year length of
// the side of the switch the index lies on, then a few single-year corrections.
void FromDayIndex(int64_t index, int64_t& year, int64_t& month, int64_t& day) {
  static const int64_t switchIndex = DaysBeforeYear(kGregorianFrom);
  year = index < switchIndex ? 1 + FloorDiv(index * 4, 1461) : 1 + FloorDiv(index * 400, 146097);
  while (DaysBeforeYear(year) > index) --year;
  while (DaysBeforeYear(year + 1) <= index) ++year;
  const int64_t dayOfYear = index - DaysBeforeYear(year);  // 0-based
  month = 12;
  while (month > 1 && DaysBeforeMonth(month, year) > dayOfYear) --month;
  day = dayOfYear - DaysBeforeMonth(month, year) + 1;
}

bool InRange(int64_t year) { return year >= kMinYear && year <= kMaxYear; }

}  // namespace

bool IsLeap(int64_t year) {
  if (year < kGregorianFrom) return FloorMod(year, 4) == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int64_t month, int64_t year) {
  return kDaysInMonth[month - 1] + ((month == 2 && IsLeap(year)) ? 1 : 0);
}

int32_t DaysBeforeMonth(int64_t month, int64_t year) {
  return kDaysBefore[month - 1] + ((month > 2 && IsLeap(year)) ? 1 : 0);
}

int64_t DayNumber(int64_t year, int64_t month, int64_t day) {
  // The division truncates toward zero, as the format's arithmetic always did.
  int64_t leaps = 0;
  if (year > 1972) {
    leaps = (year - 1969) / 4;
  } else if (year < 1969) {
    leaps = (year - 1972) / 4;
  }
  return 365 * year + day + DaysBeforeMonth(month, year) + leaps - 719051;
}

int32_t Weekday(int64_t year, int64_t month, int64_t day) {
  return static_cast<int32_t>(FloorMod(DayNumber(year, month, day) + 4, 7));
}

int32_t WeekNo(int64_t year, int64_t month, int64_t day) {
  const int64_t w = Weekday(year, 1, 1);
  const int64_t yday = DaysBeforeMonth(month, year) + day;
  const int64_t k = (w == 5 || w == 6) ? yday + w - 7 : yday + w;
  return static_cast<int32_t>(k / 7 + 1);
}

bool SetNormalised(CICalendarDateTime& dt, int64_t year, int64_t month, int64_t day,
                   int64_t hours, int64_t minutes, int64_t seconds) {
  // Most calls (a cursor step, a day of the month) need no carry at all; they skip the
  // divisions and the day index.
  if (seconds < 0 || seconds >= 60) {
    minutes += FloorDiv(seconds, 60);
    seconds = FloorMod(seconds, 60);
  }
  if (minutes < 0 || minutes >= 60) {
    hours += FloorDiv(minutes, 60);
    minutes = FloorMod(minutes, 60);
  }
  if (hours < 0 || hours >= 24) {
    day += FloorDiv(hours, 24);
    hours = FloorMod(hours, 24);
  }
  if (dt.mDateOnly) hours = minutes = seconds = 0;
  if (month < 1 || month > 12) {
    year += FloorDiv(month - 1, 12);
    month = FloorMod(month - 1, 12) + 1;
  }
  if (day < 1 || day > 28) {
    if (day < 1 || day > DaysInMonth(month, year)) {
      // Callers pass fields of at most about 2^40 in magnitude (32-bit fields plus 32-bit
      // counts times small factors), so the day index stays far inside 64 bits.
      FromDayIndex(DaysBeforeYear(year) + DaysBeforeMonth(month, year) + day - 1, year, month,
                   day);
    }
  }
  if (!InRange(year)) return false;
  dt.mYear = static_cast<int32_t>(year);
  dt.mMonth = static_cast<int32_t>(month);
  dt.mDay = static_cast<int32_t>(day);
  dt.mHours = static_cast<int32_t>(hours);
  dt.mMinutes = static_cast<int32_t>(minutes);
  dt.mSeconds = static_cast<int32_t>(seconds);
  dt.mPosixCached = false;
  return true;
}

bool SetNormalisedDate(CICalendarDateTime& dt, int64_t year, int64_t month, int64_t day) {
  return SetNormalised(dt, year, month, day, dt.mHours, dt.mMinutes, dt.mSeconds);
}

bool AddUnits(CICalendarDateTime& dt, int32_t unit, int64_t n) {
  int64_t year = dt.mYear;
  int64_t month = dt.mMonth;
  int64_t day = dt.mDay;
  int64_t hours = dt.mHours;
  int64_t minutes = dt.mMinutes;
  int64_t seconds = dt.mSeconds;
  switch (unit) {
    case eSeconds: seconds += n; break;
    case eMinutes: minutes += n; break;
    case eHours: hours += n; break;
    case eDays: day += n; break;
    case eWeeks: day += 7 * n; break;
    case eYears: year += n; break;
    case eMonths: {
      // Keep adding until a month holds the remembered day. A normalised day is found again
      // within a few rounds (the worst is 29 February with a step of whole centuries); the
      // bound only stops an unnormalised day such as 40, which no month holds.
      const int64_t remembered = day;
      for (int round = 0; round < 400; ++round) {
        month += n;
        year += FloorDiv(month - 1, 12);
        month = FloorMod(month - 1, 12) + 1;
        if (!InRange(year)) return false;
        if (remembered <= DaysInMonth(month, year)) break;
      }
      break;
    }
    default: break;
  }
  return SetNormalised(dt, year, month, day, hours, minutes, seconds);
}

int64_t NthWeekdayDay(int64_t n, int64_t weekday, int64_t first, int64_t length) {
  if (n > 0) {
    int64_t day = 7 * n + weekday - first + 1;
    if (first <= weekday) day -= 7;
    return day;
  }
  if (n < 0) {
    const int64_t last = (first + length - 1) % 7;  // weekday of the span's last day
    int64_t day = length - last + 7 * n + weekday;
    if (weekday <= last) day += 7;
    return day;
  }
  return 1;
}

bool SetYearWeekDay(CICalendarDateTime& dt, int64_t n, int32_t weekday) {
  const int64_t year = dt.mYear;
  const int64_t length = IsLeap(year) ? 366 : 365;
  return SetNormalisedDate(dt, year, 1, NthWeekdayDay(n, weekday, Weekday(year, 1, 1), length));
}

bool SetMonthWeekDay(CICalendarDateTime& dt, int64_t n, int32_t weekday) {
  const int64_t year = dt.mYear;
  const int64_t month = dt.mMonth;
  const int64_t day =
      NthWeekdayDay(n, weekday, Weekday(year, month, 1), DaysInMonth(month, year));
  return SetNormalisedDate(dt, year, month, day);
}

}  // namespace recurcal
}  // namespace iCal
