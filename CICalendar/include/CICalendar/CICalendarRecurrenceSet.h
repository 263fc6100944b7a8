// Everything that makes a component recur: its RRULE and EXRULE rules and its RDATE and EXDATE
// date-times and periods, expanded together into the sorted instances that fall inside a
// period (the start, plus rule instances and RDATEs, minus EXRULE instances and EXDATEs).
//
// Owns all its elements by value; copies are deep and carry the rules' instance caches.
// Not synchronised: Expand updates the rules' caches, so use a set from one thread at a time.
#ifndef CICALENDAR_CICALENDARRECURRENCESET_H
#define CICALENDAR_CICALENDARRECURRENCESET_H

#include <vector>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarPeriod.h"
#include "CICalendar/CICalendarRecurrence.h"

namespace iCal {

class CICalendarRecurrenceSet {
 public:
  using DateTimeList = std::vector<CICalendarDateTime>;
  using PeriodList = std::vector<CICalendarPeriod>;
  using RuleList = std::vector<CICalendarRecurrence>;

  CICalendarRecurrenceSet() = default;
  virtual ~CICalendarRecurrenceSet() = default;
  CICalendarRecurrenceSet(const CICalendarRecurrenceSet&) = default;
  // Replaces each list by a copy of the other's; assigning a set to itself changes nothing.
  CICalendarRecurrenceSet& operator=(const CICalendarRecurrenceSet& other);

  // True when all six lists are empty.
  bool IsEmpty() const;

  // Appends to `out`, in ascending order and each once, the set's instances in the half-open
  // period: the start (when it lies in the period, also for an empty set), each RRULE's
  // instances, each RDATE date-time, and the start of each RDATE period that overlaps the
  // period (even when that start lies before the period), minus the same gathered from the
  // EXRULE rules and EXDATE values. Equality is that of CICalendarDateTime::CompareDateTime,
  // so a date-only value equals every time of its day. Updates the rules' instance caches.
  void Expand(const CICalendarDateTime& start, const CICalendarPeriod& period, DateTimeList& out);

  RuleList& GetRules() { return mRules; }
  const RuleList& GetRules() const { return mRules; }
  RuleList& GetExrules() { return mExrules; }
  const RuleList& GetExrules() const { return mExrules; }
  DateTimeList& GetDates() { return mDates; }
  const DateTimeList& GetDates() const { return mDates; }
  DateTimeList& GetExdates() { return mExdates; }
  const DateTimeList& GetExdates() const { return mExdates; }
  PeriodList& GetPeriods() { return mPeriods; }
  const PeriodList& GetPeriods() const { return mPeriods; }
  PeriodList& GetExperiods() { return mExperiods; }
  const PeriodList& GetExperiods() const { return mExperiods; }

 private:
  RuleList mRules;
  RuleList mExrules;
  DateTimeList mDates;
  DateTimeList mExdates;
  PeriodList mPeriods;
  PeriodList mExperiods;
};

}  // namespace iCal

#endif
