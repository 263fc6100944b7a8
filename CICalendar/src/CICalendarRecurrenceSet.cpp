#include "CICalendar/CICalendarRecurrenceSet.h"

#include <algorithm>
#include <cstddef>

namespace iCal {

namespace {

using DateTimeList = CICalendarRecurrenceSet::DateTimeList;

bool Less(const CICalendarDateTime& a, const CICalendarDateTime& b) {
  return a.CompareDateTime(b) < 0;
}

bool InPeriod(const CICalendarDateTime& dt, const CICalendarPeriod& period) {
  return !Less(dt, period.mStart) && Less(dt, period.mEnd);
}

bool Overlaps(const CICalendarPeriod& p, const CICalendarPeriod& period) {
  return period.mStart.CompareDateTime(p.mEnd) < 0 && Less(p.mStart, period.mEnd);
}

// Sorts and keeps the first of each run of equal date-times. The sort is stable: the
// comparison calls a date equal to every time of its day and a floating time equal to any
// zoned one, so it is not a strict weak ordering once such values are mixed; a stable sort
// keeps the gathering order among equals (the first gathered survives) and cannot be thrown
// out of its bounds by such a comparison.
void SortUnique(DateTimeList& list) {
  if (!std::is_sorted(list.begin(), list.end(), Less)) {
    std::stable_sort(list.begin(), list.end(), Less);
  }
  list.erase(std::unique(list.begin(), list.end(),
                         [](const CICalendarDateTime& kept, const CICalendarDateTime& next) {
                           return kept.CompareDateTime(next) == 0;
                         }),
             list.end());
}

void Gather(CICalendarRecurrenceSet::RuleList& rules, const DateTimeList& dates,
            const CICalendarRecurrenceSet::PeriodList& periods, const CICalendarDateTime& start,
            const CICalendarPeriod& period, DateTimeList& into) {
  for (CICalendarRecurrence& rule : rules) rule.Expand(start, period, into);
  for (const CICalendarDateTime& dt : dates) {
    if (InPeriod(dt, period)) into.push_back(dt);
  }
  for (const CICalendarPeriod& p : periods) {
    if (Overlaps(p, period)) into.push_back(p.mStart);
  }
  SortUnique(into);
}

}  // namespace

CICalendarRecurrenceSet& CICalendarRecurrenceSet::operator=(const CICalendarRecurrenceSet& other) {
  if (this != &other) {
    mRules = other.mRules;
    mExrules = other.mExrules;
    mDates = other.mDates;
    mExdates = other.mExdates;
    mPeriods = other.mPeriods;
    mExperiods = other.mExperiods;
  }
  return *this;
}

bool CICalendarRecurrenceSet::IsEmpty() const {
  return mRules.empty() && mExrules.empty() && mDates.empty() && mExdates.empty() &&
         mPeriods.empty() && mExperiods.empty();
}

void CICalendarRecurrenceSet::Expand(const CICalendarDateTime& start,
                                     const CICalendarPeriod& period, DateTimeList& out) {
  DateTimeList inclusions;
  if (InPeriod(start, period)) inclusions.push_back(start);
  Gather(mRules, mDates, mPeriods, start, period, inclusions);

  DateTimeList exclusions;
  Gather(mExrules, mExdates, mExperiods, start, period, exclusions);

  // Both lists are ascending: one pass drops every inclusion that has an equal exclusion.
  std::size_t e = 0;
  for (const CICalendarDateTime& dt : inclusions) {
    while (e < exclusions.size() && Less(exclusions[e], dt)) ++e;
    if (e < exclusions.size() && exclusions[e].CompareDateTime(dt) == 0) continue;
    out.push_back(dt);
  }
}

}  // namespace iCal
