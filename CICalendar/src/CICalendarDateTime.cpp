#include "CICalendar/CICalendarDateTime.h"

#include <cstdio>
#include <ctime>

#include "CICalendarDecimal.h"
#include "CICalendarTextAppend.h"
#include "CICalendarRecurrenceCalendar.h"

namespace iCal {

namespace {

// Arithmetic runs on 64-bit copies of the fields: sums and carries of arbitrary 32-bit
// fields cannot overflow there, and the results that go back into 32-bit fields are in
// range (the year alone may wrap, which is defined for the conversion).

using recurcal::FloorDiv;
using recurcal::FloorMod;
using recurcal::IsLeap;

// Folds a month outside 1-12 into range, carrying whole years; the month tables are only
// ever read after this.
void FoldMonth(int64_t& year, int64_t& month) {
  const int64_t m0 = month - 1;
  year += FloorDiv(m0, 12);
  month = FloorMod(m0, 12) + 1;
}

int64_t MonthLength(int64_t year, int64_t month) {
  FoldMonth(year, month);
  return recurcal::DaysInMonth(month, year);
}

int64_t DaysBeforeMonth(int64_t year, int64_t month) {
  FoldMonth(year, month);
  return recurcal::DaysBeforeMonth(month, year);
}

// The day number with the format's four-year leap count (see DaysSince1970).
int64_t DayNumber(int64_t year, int64_t month, int64_t day) {
  FoldMonth(year, month);
  return recurcal::DayNumber(year, month, day);
}

int64_t WeekdayOf(int64_t dayNumber) { return FloorMod(dayNumber + 4, 7); }

// Days from (year, month, 1) to (year + 1, month, 1), and from (year - 1, month, 1) to
// (year, month, 1).
int64_t YearForward(int64_t year, int64_t month) {
  return 365 + ((month <= 2 ? IsLeap(year) : IsLeap(year + 1)) ? 1 : 0);
}
int64_t YearBackward(int64_t year, int64_t month) {
  return 365 + ((month <= 2 ? IsLeap(year - 1) : IsLeap(year)) ? 1 : 0);
}

const int64_t kGregorianCycle = 146097;  // days in 400 Gregorian years
const int64_t kJulianCycle = 1461;       // days in 4 Julian years

struct Fields {
  int64_t year, month, day, hours, minutes, seconds;
};

Fields Load(const CICalendarDateTime& dt) {
  return Fields{dt.mYear, dt.mMonth, dt.mDay, dt.mHours, dt.mMinutes, dt.mSeconds};
}

void Store(const Fields& f, CICalendarDateTime& dt) {
  dt.mYear = static_cast<int32_t>(f.year);
  dt.mMonth = static_cast<int32_t>(f.month);
  dt.mDay = static_cast<int32_t>(f.day);
  dt.mHours = static_cast<int32_t>(f.hours);
  dt.mMinutes = static_cast<int32_t>(f.minutes);
  dt.mSeconds = static_cast<int32_t>(f.seconds);
}

// Moves the day into the current month's range the way stepping month by month would,
// but crosses whole cycles and whole years in one step each, so a huge day count ends fast.
void NormaliseDay(Fields& f) {
  if (f.day > 0) {
    while (f.day > YearForward(f.year, f.month)) {
      if (f.year >= 1753 && f.day > kGregorianCycle) {
        const int64_t k = (f.day - 1) / kGregorianCycle;
        f.day -= k * kGregorianCycle;
        f.year += 400 * k;
      } else if (f.year + 4 <= 1752 && f.day > kJulianCycle) {
        int64_t k = (f.day - 1) / kJulianCycle;
        const int64_t room = (1752 - f.year) / 4;
        if (k > room) k = room;
        f.day -= k * kJulianCycle;
        f.year += 4 * k;
      } else {
        f.day -= YearForward(f.year, f.month);
        ++f.year;
      }
    }
    for (;;) {
      const int64_t len = MonthLength(f.year, f.month);
      if (f.day <= len) break;
      f.day -= len;
      if (++f.month > 12) {
        f.month = 1;
        ++f.year;
      }
    }
  } else {
    while (f.day <= -YearBackward(f.year, f.month)) {
      if (f.year - 400 >= 1753 && f.day <= -kGregorianCycle) {
        int64_t k = -f.day / kGregorianCycle;
        const int64_t room = (f.year - 1753) / 400;
        if (k > room) k = room;
        f.day += k * kGregorianCycle;
        f.year -= 400 * k;
      } else if (f.year <= 1752 && f.day <= -kJulianCycle) {
        const int64_t k = -f.day / kJulianCycle;
        f.day += k * kJulianCycle;
        f.year -= 4 * k;
      } else {
        f.day += YearBackward(f.year, f.month);
        --f.year;
      }
    }
    while (f.day <= 0) {
      if (--f.month < 1) {
        f.month = 12;
        --f.year;
      }
      f.day += MonthLength(f.year, f.month);
    }
  }
}

void NormaliseFields(Fields& f, bool dateOnly) {
  f.minutes += FloorDiv(f.seconds, 60);
  f.seconds = FloorMod(f.seconds, 60);
  f.hours += FloorDiv(f.minutes, 60);
  f.minutes = FloorMod(f.minutes, 60);
  f.day += FloorDiv(f.hours, 24);
  f.hours = FloorMod(f.hours, 24);
  if (dateOnly) f.hours = f.minutes = f.seconds = 0;
  FoldMonth(f.year, f.month);
  NormaliseDay(f);
}

CICalendarDateTime::TimezoneOffsetLookup gTimezoneOffsetLookup = nullptr;

// Enough bounded attempts for any month addition that can succeed (the longest, 29 February
// plus a multiple of twelve months across a non-leap century year, needs eight).
const int kMonthAdditionLimit = 1000;

}  // namespace

CICalendarDateTime::CICalendarDateTime(int32_t year, int32_t month, int32_t day)
    : mYear(year), mMonth(month), mDay(day), mDateOnly(true) {}

CICalendarDateTime::CICalendarDateTime(int32_t year, int32_t month, int32_t day, int32_t hours,
                                       int32_t minutes, int32_t seconds,
                                       const CICalendarTimezone& zone)
    : mYear(year),
      mMonth(month),
      mDay(day),
      mHours(hours),
      mMinutes(minutes),
      mSeconds(seconds),
      mTimezone(zone) {}

void CICalendarDateTime::Parse(const std::string& text) {
  if (text.size() < 8) return;
  mYear = decimal::Field(text, 0, 4);
  mMonth = decimal::Field(text, 4, 2);
  mDay = decimal::Field(text, 6, 2);
  if (text.size() >= 15 && text[8] == 'T') {
    mHours = decimal::Field(text, 9, 2);
    mMinutes = decimal::Field(text, 11, 2);
    mSeconds = decimal::Field(text, 13, 2);
    mDateOnly = false;
    mTimezone.mUTC = text.size() >= 16 && text[15] == 'Z';
  } else {
    mDateOnly = true;
  }
  mPosixCached = false;
}

std::string CICalendarDateTime::GetText() const {
  std::string text;
  textappend::AppendDateTime(text, *this);
  return text;
}

int CICalendarDateTime::ComparePosixTimes(const CICalendarDateTime& other) const {
  const int64_t mine = GetPosixTime();
  const int64_t theirs = other.GetPosixTime();
  return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

int64_t CICalendarDateTime::GetPosixTime() const {
  if (mPosixCached && !mTimezone.IsFloating()) return mPosixTime;
  const int64_t local = ((DaysSince1970() * 24 + mHours) * 60 + mMinutes) * 60 + mSeconds;
  int64_t offset = 0;
  if (!mTimezone.mUTC && !mTimezone.mTZID.empty() && gTimezoneOffsetLookup != nullptr) {
    int32_t found = 0;
    if (gTimezoneOffsetLookup(*this, found)) offset = found;
  }
  mPosixTime = local - offset;
  mPosixCached = true;
  return mPosixTime;
}

int64_t CICalendarDateTime::DaysSince1970() const { return DayNumber(mYear, mMonth, mDay); }

int32_t CICalendarDateTime::GetDayOfWeek() const {
  return static_cast<int32_t>(WeekdayOf(DaysSince1970()));
}

void CICalendarDateTime::Normalise() {
  Fields f = Load(*this);
  NormaliseFields(f, mDateOnly);
  Store(f, *this);
  mPosixCached = false;
}

void CICalendarDateTime::AddUnits(CICalendarDateTimeUnit unit, int32_t n) {
  Fields f = Load(*this);
  switch (unit) {
    case eSeconds: f.seconds += n; break;
    case eMinutes: f.minutes += n; break;
    case eHours: f.hours += n; break;
    case eDays: f.day += n; break;
    case eWeeks: f.day += int64_t{7} * n; break;
    case eYears: f.year += n; break;
    case eMonths: {
      // Repeat the step until the remembered day fits the month reached; a day that no
      // month reached can hold (only on values that were not normalised) stops the
      // repetition after a bounded number of steps.
      for (int attempt = 0; attempt < kMonthAdditionLimit; ++attempt) {
        f.month += n;
        FoldMonth(f.year, f.month);
        if (f.day <= MonthLength(f.year, f.month)) break;
      }
      break;
    }
    default: break;
  }
  NormaliseFields(f, mDateOnly);
  Store(f, *this);
  mPosixCached = false;
}

void CICalendarDateTime::AddSeconds(int64_t seconds) {
  Fields f = Load(*this);
  // Fold the addition into minutes first so that no sum can overflow.
  f.minutes += seconds / 60;
  f.seconds += seconds % 60;
  NormaliseFields(f, mDateOnly);
  Store(f, *this);
  mPosixCached = false;
}

int32_t CICalendarDateTime::GetWeekNo() const {
  const int64_t w = WeekdayOf(DayNumber(mYear, 1, 1));
  int64_t year = mYear, month = mMonth;
  FoldMonth(year, month);
  // The year day of a folded month belongs to the carried year, as the day number does.
  const int64_t yday = DaysBeforeMonth(year, month) + mDay;
  const int64_t k = (w == 5 || w == 6) ? yday + w - 7 : yday + w;
  return static_cast<int32_t>(k / 7 + 1);
}

void CICalendarDateTime::SetYearWeekDay(int32_t n, CICalendarWeekday weekday) {
  Fields f = Load(*this);
  f.month = 1;
  const int64_t length = IsLeap(f.year) ? 366 : 365;
  f.day = recurcal::NthWeekdayDay(n, weekday, WeekdayOf(DayNumber(f.year, 1, 1)), length);
  NormaliseFields(f, mDateOnly);
  Store(f, *this);
  mPosixCached = false;
}

void CICalendarDateTime::SetMonthWeekDay(int32_t n, CICalendarWeekday weekday) {
  Fields f = Load(*this);
  f.day = recurcal::NthWeekdayDay(n, weekday, WeekdayOf(DayNumber(f.year, f.month, 1)),
                                  MonthLength(f.year, f.month));
  NormaliseFields(f, mDateOnly);
  Store(f, *this);
  mPosixCached = false;
}

CICalendarDuration CICalendarDateTime::Subtract(const CICalendarDateTime& other) const {
  if (!IsFloating() && !other.IsFloating()) {
    // Reduced to 32 bits as the format's arithmetic always was; the conversion wraps.
    const int64_t diff = GetPosixTime() - other.GetPosixTime();
    return CICalendarDuration(static_cast<int64_t>(static_cast<int32_t>(diff)));
  }
  CICalendarDateTime mine(*this);
  CICalendarDateTime theirs(other);
  if (IsFloating() && other.IsFloating()) {
    mine.mTimezone.mUTC = true;
    theirs.mTimezone.mUTC = true;
    mine.mPosixCached = theirs.mPosixCached = false;
  } else if (IsFloating()) {
    mine.mTimezone = other.mTimezone;
    mine.mPosixCached = false;
  } else {
    theirs.mTimezone = mTimezone;
    theirs.mPosixCached = false;
  }
  return mine.Subtract(theirs);
}

CICalendarDateTime CICalendarDateTime::GetNowUTC() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  CICalendarDateTime result(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                            parts.tm_min, parts.tm_sec, CICalendarTimezone(true));
  return result;
}

bool CICalendarDateTime::IsLeapYear(int32_t year) { return IsLeap(year); }

int32_t CICalendarDateTime::DaysInMonth(int32_t month, int32_t year) {
  return static_cast<int32_t>(MonthLength(year, month));
}

int32_t CICalendarDateTime::DaysUpToMonth(int32_t month, int32_t year) {
  return static_cast<int32_t>(DaysBeforeMonth(year, month));
}

void CICalendarDateTime::SetTimezoneOffsetLookup(TimezoneOffsetLookup lookup) {
  gTimezoneOffsetLookup = lookup;
}

CICalendarDateTime::TimezoneOffsetLookup CICalendarDateTime::GetTimezoneOffsetLookup() {
  return gTimezoneOffsetLookup;
}

}  // namespace iCal
