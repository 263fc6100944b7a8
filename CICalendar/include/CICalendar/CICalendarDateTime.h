// The one date and time type of the iCalendar library: calendar fields as written (wall-
// clock fields, not seconds), a date-only flag and a time-zone reference. It reads and writes
// the DATE and DATE-TIME text forms, orders date-times, converts them to seconds since 1970
// (UTC) through the process-wide time-zone lookup, and does calendar arithmetic.
//
// A plain value, copied freely. Not synchronised: one object from one thread at a time; the
// process-wide time-zone lookup is read without a lock.
//
// Fields may hold any value between operations; only Normalise brings them into range, and
// Parse stores what the text says. Every operation tolerates out-of-range fields (a month
// outside 1-12 is folded into range, with the year carried, before any month table is read).
#ifndef CICALENDAR_CICALENDARDATETIME_H
#define CICALENDAR_CICALENDARDATETIME_H

#include <cstdint>
#include <string>

#include "CICalendar/CICalendarDateTimeTypes.h"
#include "CICalendar/CICalendarDuration.h"
#include "CICalendar/CICalendarTimezone.h"

namespace iCal {

class CICalendarDateTime {
 public:
  // 1970-01-01 00:00:00, not date-only, floating, no cached seconds.
  CICalendarDateTime() = default;
  CICalendarDateTime(int32_t year, int32_t month, int32_t day);  // a DATE
  CICalendarDateTime(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes,
                     int32_t seconds, const CICalendarTimezone& zone = CICalendarTimezone());
  // Not polymorphic (no class derives from it): a calendar holds hundreds of thousands of
  // date-times, and a table pointer would add a word to each and to every zone in them.
  ~CICalendarDateTime() = default;
  CICalendarDateTime(const CICalendarDateTime&) = default;
  // The zone, the one part whose copy can fail, goes first: a failed copy leaves the date-time
  // as it was, never a cached second count beside fields it was not computed from.
  CICalendarDateTime& operator=(const CICalendarDateTime& other) {
    mTimezone = other.mTimezone;
    mYear = other.mYear;
    mMonth = other.mMonth;
    mDay = other.mDay;
    mHours = other.mHours;
    mMinutes = other.mMinutes;
    mSeconds = other.mSeconds;
    mDateOnly = other.mDateOnly;
    mPosixCached = other.mPosixCached;
    mPosixTime = other.mPosixTime;
    return *this;
  }
  // Cannot fail, so that the values holding date-times can replace theirs by a swap.
  CICalendarDateTime(CICalendarDateTime&&) noexcept = default;
  CICalendarDateTime& operator=(CICalendarDateTime&&) noexcept = default;

  // Reads DATE ("YYYYMMDD") or DATE-TIME ("YYYYMMDDTHHMMSS[Z]") text by fixed positions.
  // A text shorter than 8 bytes changes nothing. A DATE text keeps the time fields and the
  // zone; a DATE-TIME text sets the UTC flag exactly when byte 16 is "Z" and keeps the TZID.
  // Clears the seconds cache; does not normalise.
  void Parse(const std::string& text);
  // The text form; the TZID is never part of it (the property writer carries it).
  std::string GetText() const;

  // -1, 0 or 1. A date-only side compares dates only; equal zones (or a floating side)
  // compare fields as stored; otherwise seconds since 1970 (which may fill both caches).
  // Inline: sorting and searching onsets and instances call it in their inner loops.
  int CompareDateTime(const CICalendarDateTime& other) const {
    if (mDateOnly || other.mDateOnly) return CompareDates(other);
    if (mTimezone == other.mTimezone) return CompareFields(other);
    return ComparePosixTimes(other);
  }
  bool operator>(const CICalendarDateTime& other) const { return CompareDateTime(other) == 1; }

  // Seconds since 1970-01-01 00:00:00 UTC. UTC fields as they are; a TZID through the
  // time-zone lookup (offset 0 when the lookup knows nothing); floating as if UTC. The result
  // is cached for UTC and zoned values until the next Parse or Normalise: assigning fields
  // directly does not clear the cache (clear mPosixCached yourself).
  int64_t GetPosixTime() const;

  // Day number of the date, 1970-01-01 being 0. Exact for 1901-2100; outside that range the
  // century years are counted as leap years (a fixed property of the format's arithmetic).
  int64_t DaysSince1970() const;
  // (DaysSince1970() + 4) mod 7, non-negative: 0 Sunday to 6 Saturday.
  int32_t GetDayOfWeek() const;

  // Brings every field into range (floor division, carries upward); a date-only value gets
  // zero time fields. Ends quickly for any field values, huge day counts included.
  void Normalise();
  // Adds n units, then normalises. Adding months keeps the day: 31 January plus one month
  // is 31 March. A unit outside 0-6 adds nothing (the value is still normalised).
  void AddUnits(CICalendarDateTimeUnit unit, int32_t n);
  // Adds a signed number of seconds (any size) to the seconds field, then normalises.
  void AddSeconds(int64_t seconds);

  // Week number of the date in its year, counted from the weekday w of 1 January:
  // k = year day (1-based) + w, less 7 when 1 January is a Friday or Saturday; k / 7 + 1.
  int32_t GetWeekNo() const;
  // Moves to the n-th (n < 0: the n-th last) given weekday of the year / of the month, then
  // normalises. n = 0 gives the first day. A count beyond the last such weekday runs on.
  void SetYearWeekDay(int32_t n, CICalendarWeekday weekday);
  void SetMonthWeekDay(int32_t n, CICalendarWeekday weekday);

  // this minus other. A floating side is read in the other side's zone; two floating sides
  // as UTC. The difference is reduced to 32-bit seconds (wraps beyond about 68 years).
  CICalendarDuration Subtract(const CICalendarDateTime& other) const;

  // The current time from the system clock, as a UTC date-time.
  static CICalendarDateTime GetNowUTC();

  // Calendar rules: Julian leap years up to 1752, Gregorian from 1753.
  static bool IsLeapYear(int32_t year);
  // Length of a month and the days before it in its year. A month outside 1-12 is first
  // folded into range with the year carried (month 13 of 2023 is January 2024).
  static int32_t DaysInMonth(int32_t month, int32_t year);
  static int32_t DaysUpToMonth(int32_t month, int32_t year);

  // The time-zone lookup behind GetPosixTime for a zoned date-time (TZID non-empty, UTC flag
  // clear): stores the offset in force at dt, in seconds east of UTC, and returns true, or
  // returns false when the zone or an element in force is unknown (offset 0 is then used).
  // The time-zone store installs its lookup here; none is installed at start.
  // REQUIRES: called while no other thread uses date-times.
  using TimezoneOffsetLookup = bool (*)(const CICalendarDateTime& dt, int32_t& offsetSeconds);
  static void SetTimezoneOffsetLookup(TimezoneOffsetLookup lookup);
  static TimezoneOffsetLookup GetTimezoneOffsetLookup();

  // The date fields (year, month, day), and all six fields, in order: -1, 0 or 1.
  int CompareDates(const CICalendarDateTime& other) const {
    if (mYear != other.mYear) return mYear < other.mYear ? -1 : 1;
    if (mMonth != other.mMonth) return mMonth < other.mMonth ? -1 : 1;
    if (mDay != other.mDay) return mDay < other.mDay ? -1 : 1;
    return 0;
  }
  int CompareFields(const CICalendarDateTime& other) const {
    if (const int dates = CompareDates(other)) return dates;
    if (mHours != other.mHours) return mHours < other.mHours ? -1 : 1;
    if (mMinutes != other.mMinutes) return mMinutes < other.mMinutes ? -1 : 1;
    if (mSeconds != other.mSeconds) return mSeconds < other.mSeconds ? -1 : 1;
    return 0;
  }
  // Seconds since 1970 of both sides compared (may fill both caches).
  int ComparePosixTimes(const CICalendarDateTime& other) const;

  bool IsDateOnly() const { return mDateOnly; }
  bool IsUTC() const { return mTimezone.mUTC; }
  bool IsFloating() const { return mTimezone.IsFloating(); }

  int32_t mYear = 1970;
  int32_t mMonth = 1;
  int32_t mDay = 1;
  int32_t mHours = 0;
  int32_t mMinutes = 0;
  int32_t mSeconds = 0;
  bool mDateOnly = false;
  // The last result of GetPosixTime; derived state, hence mutable. The flag sits beside the
  // date-only flag, in padding that would otherwise add a word to every date-time.
  mutable bool mPosixCached = false;
  CICalendarTimezone mTimezone;
  mutable int64_t mPosixTime = 0;
};

}  // namespace iCal

#endif
