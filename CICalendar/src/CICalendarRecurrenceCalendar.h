// Calendar arithmetic in 64 bits: the calendar rules of CICalendarDateTime (Julian leap years
// up to 1752, Gregorian from 1753, Gregorian month lengths throughout, the day number with its
// plain four-year leap rule), which the date-time class uses too, and the recurrence
// expansion's versions of its operations, so that a rule's values, which parsing leaves unbounded, can
// never overflow a 32-bit field or run a month-by-month loop for billions of days: every
// result is computed in closed form and refused when its year leaves the expansion's range.
// Internal to the library; pure functions, safe from any thread.
#ifndef CICALENDAR_CICALENDARRECURRENCECALENDAR_H
#define CICALENDAR_CICALENDARRECURRENCECALENDAR_H

#include <cstdint>

#include "CICalendar/CICalendarDateTime.h"

namespace iCal {
namespace recurcal {

// The years an expansion may reach. Far beyond any real calendar, small enough that every
// day and second count below fits 64 bits with room to spare and every field fits 32 bits.
constexpr int64_t kMinYear = -1000000;
constexpr int64_t kMaxYear = 1000000;

// Floor division and the matching non-negative remainder. REQUIRES: d > 0.
inline int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
inline int64_t FloorMod(int64_t n, int64_t d) { return n - FloorDiv(n, d) * d; }

bool IsLeap(int64_t year);
// REQUIRES: 1 <= month <= 12.
int32_t DaysInMonth(int64_t month, int64_t year);
int32_t DaysBeforeMonth(int64_t month, int64_t year);

// CICalendarDateTime::DaysSince1970: 1970-01-01 is 0; its leap-day count follows a plain
// four-year rule anchored on 1969/1972, so outside 1901-2100 it drifts from the true calendar.
// REQUIRES: 1 <= month <= 12, |year| and |day| below 2^40.
int64_t DayNumber(int64_t year, int64_t month, int64_t day);
// The weekday (0 Sunday .. 6 Saturday) of that day number, so outside 1901-2100 it follows
// that number, not the true calendar. REQUIRES: as DayNumber.
int32_t Weekday(int64_t year, int64_t month, int64_t day);
// CICalendarDateTime::GetWeekNo for these fields. REQUIRES: 1 <= month <= 12.
int32_t WeekNo(int64_t year, int64_t month, int64_t day);

// Sets dt to the given fields brought into range the way CICalendarDateTime::Normalise
// does (floor carries, a date-only value gets zero time fields). Returns false and leaves dt
// unchanged when the resulting year lies outside [kMinYear, kMaxYear].
bool SetNormalised(CICalendarDateTime& dt, int64_t year, int64_t month, int64_t day,
                   int64_t hours, int64_t minutes, int64_t seconds);
// Same with dt's own time fields.
bool SetNormalisedDate(CICalendarDateTime& dt, int64_t year, int64_t month, int64_t day);

// CICalendarDateTime::AddUnits(unit, n) for a unit 0-6, without its 32-bit limits. Months
// keep the day the way AddUnits does; when no month reached holds that day (only possible for
// an unnormalised day) the day is carried into the following month instead of looping.
// Returns false, dt unchanged, when the result leaves the year range.
bool AddUnits(CICalendarDateTime& dt, int32_t unit, int64_t n);

// The day, counted from 1, of the n-th given weekday (n < 0: the n-th last) in a span of
// `length` days (a year or a month) whose first day is weekday `first`; 1 for n = 0. A count
// beyond the span's last such weekday gives a day past its end (or before its start).
// REQUIRES: 0 <= weekday, first <= 6; |n| below 2^40.
int64_t NthWeekdayDay(int64_t n, int64_t weekday, int64_t first, int64_t length);

// CICalendarDateTime::SetYearWeekDay / SetMonthWeekDay for any ordinal. Returns false, dt
// unchanged, when the result leaves the year range. REQUIRES (month form): 1 <= month <= 12.
bool SetYearWeekDay(CICalendarDateTime& dt, int64_t n, int32_t weekday);
bool SetMonthWeekDay(CICalendarDateTime& dt, int64_t n, int32_t weekday);

}  // namespace recurcal
}  // namespace iCal

#endif
