#include "CICalendar/CICalendarRecurrenceSet.h"

#include <algorithm>
#include <cstddef>
#include <limits>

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

// The rules' share of the set's allowance, gathered over every rule of the set whose cache
// holds an expansion from this start.
struct Allowance {
  CICalendarRecurrence::ExpansionLimits set;
  int64_t steps = 0;
  int64_t candidates = 0;
  int64_t instances = 0;
  bool limited = false;

  void Count(const CICalendarRecurrence& rule, const CICalendarDateTime& start, int sign) {
    if (!rule.HasCacheFor(start)) return;
    const CICalendarRecurrence::Work work = rule.GetSpentWork();
    steps += sign * work.mSteps;
    candidates += sign * work.mCandidates;
    instances += sign * static_cast<int64_t>(rule.GetCachedInstances().size());
  }

  // The rule expands with its own limits, lowered to what its cache already holds plus what
  // the other rules leave of the set's allowance; they are put back afterwards, also when the
  // expansion throws.
  void Expand(CICalendarRecurrence& rule, const CICalendarDateTime& start, const CICalendarPeriod& period,
              DateTimeList& into) {
    Count(rule, start, -1);  // this rule's own work counts against its own lowered limits
    const CICalendarRecurrence::ExpansionLimits own = rule.GetExpansionLimits();
    const CICalendarRecurrence::Work mine = rule.HasCacheFor(start) ? rule.GetSpentWork() : CICalendarRecurrence::Work();
    const int64_t held = rule.HasCacheFor(start) ? static_cast<int64_t>(rule.GetCachedInstances().size()) : 0;
    // Saturating: a limit of INT64_MAX means none, and stays none however much was used.
    const auto lowered = [](int64_t ownLimit, int64_t setLimit, int64_t others, int64_t mine) {
      const int64_t left = setLimit > others ? setLimit - others : 0;
      const int64_t allowed = left > std::numeric_limits<int64_t>::max() - mine ? std::numeric_limits<int64_t>::max()
                                                                                : mine + left;
      return std::min(ownLimit, allowed);
    };
    CICalendarRecurrence::ExpansionLimits limits = own;
    limits.mMaxSteps = lowered(own.mMaxSteps, set.mMaxSteps, steps, mine.mSteps);
    limits.mMaxCandidates = lowered(own.mMaxCandidates, set.mMaxCandidates, candidates, mine.mCandidates);
    limits.mMaxInstances = lowered(own.mMaxInstances, set.mMaxInstances, instances, held);
    const bool lower = limits.mMaxSteps < own.mMaxSteps || limits.mMaxCandidates < own.mMaxCandidates ||
                       limits.mMaxInstances < own.mMaxInstances;
    if (!lower) {
      rule.Expand(start, period, into);
    } else {
      struct Restore {
        CICalendarRecurrence& rule;
        const CICalendarRecurrence::ExpansionLimits& own;
        ~Restore() { rule.SetExpansionLimits(own); }
      } restore{rule, own};
      rule.SetExpansionLimits(limits);
      rule.Expand(start, period, into);
      if (rule.WasCapped()) limited = true;
    }
    Count(rule, start, 1);
  }
};

void Gather(CICalendarRecurrenceSet::RuleList& rules, const DateTimeList& dates,
            const CICalendarRecurrenceSet::PeriodList& periods, const CICalendarDateTime& start,
            const CICalendarPeriod& period, Allowance& allowance, DateTimeList& into) {
  for (CICalendarRecurrence& rule : rules) allowance.Expand(rule, start, period, into);
  for (const CICalendarDateTime& dt : dates) {
    if (InPeriod(dt, period)) into.push_back(dt);
  }
  for (const CICalendarPeriod& p : periods) {
    if (Overlaps(p, period)) into.push_back(p.mStart);
  }
  SortUnique(into);
}

}  // namespace

template <typename List>
const List& CICalendarRecurrenceSet::Holder<List>::Read() const {
  static const List& none = *new List;  // never destroyed: read late in exit too
  return mList ? *mList : none;
}

template <typename List>
List& CICalendarRecurrenceSet::Holder<List>::Change() {
  if (!mList) {
    mList = std::make_shared<List>();
  } else if (mList.use_count() > 1) {
    mList = std::make_shared<List>(*mList);
  }
  return *mList;
}

template <typename List>
List& CICalendarRecurrenceSet::Holder<List>::HandOut() {
  List& list = Change();
  mHandedOut = true;
  return list;
}

template <typename List>
void CICalendarRecurrenceSet::Holder<List>::AddShared(const std::shared_ptr<const List>& shared) {
  if (!shared || shared->empty()) return;
  if (!mHandedOut && Empty()) {
    // Held as it is; Change copies it before any change, so the const_cast never lets a
    // change reach the other holders.
    mList = std::const_pointer_cast<List>(shared);
    return;
  }
  List& own = Change();
  own.insert(own.end(), shared->begin(), shared->end());
}

template <typename List>
typename CICalendarRecurrenceSet::Holder<List>::Prepared CICalendarRecurrenceSet::Holder<List>::Prepare(
    const Holder& other) const {
  if (!mHandedOut) return Prepared{std::const_pointer_cast<List>(other.Share())};
  return Prepared{std::make_shared<List>(other.Read())};
}

template <typename List>
void CICalendarRecurrenceSet::Holder<List>::Commit(Prepared& prepared) noexcept {
  if (!mHandedOut) {
    mList.swap(prepared.list);
  } else {
    // The handed-out list keeps its place (HandOut made it, so it exists and is this set's).
    mList->swap(*prepared.list);
  }
}

template class CICalendarRecurrenceSet::Holder<CICalendarRecurrenceSet::RuleList>;
template class CICalendarRecurrenceSet::Holder<DateTimeList>;

CICalendarRecurrenceSet& CICalendarRecurrenceSet::operator=(const CICalendarRecurrenceSet& other) {
  if (this != &other) {
    // Every copy is made before anything changes.
    auto rules = mRules.Prepare(other.mRules);
    auto exrules = mExrules.Prepare(other.mExrules);
    auto dates = mDates.Prepare(other.mDates);
    auto exdates = mExdates.Prepare(other.mExdates);
    PeriodList periods(other.mPeriods);
    PeriodList experiods(other.mExperiods);
    mRules.Commit(rules);
    mExrules.Commit(exrules);
    mDates.Commit(dates);
    mExdates.Commit(exdates);
    mPeriods.swap(periods);
    mExperiods.swap(experiods);
    mLimits = other.mLimits;
  }
  return *this;
}

bool CICalendarRecurrenceSet::IsEmpty() const {
  return mRules.Empty() && mExrules.Empty() && mDates.Empty() && mExdates.Empty() && mPeriods.empty() &&
         mExperiods.empty();
}

void CICalendarRecurrenceSet::Expand(const CICalendarDateTime& start,
                                     const CICalendarPeriod& period, DateTimeList& out) {
  // The rules' caches change: a shared list is copied first (an empty one stays unmade).
  RuleList none;
  RuleList& rules = mRules.Empty() ? none : mRules.Change();
  RuleList& exrules = mExrules.Empty() ? none : mExrules.Change();
  Allowance allowance;
  allowance.set = mLimits;
  for (const CICalendarRecurrence& rule : rules) allowance.Count(rule, start, 1);
  for (const CICalendarRecurrence& rule : exrules) allowance.Count(rule, start, 1);

  DateTimeList inclusions;
  if (InPeriod(start, period)) inclusions.push_back(start);
  Gather(rules, mDates.Read(), mPeriods, start, period, allowance, inclusions);

  DateTimeList exclusions;
  Gather(exrules, mExdates.Read(), mExperiods, start, period, allowance, exclusions);
  mLimitedBySet = allowance.limited;

  // Both lists are ascending: one pass drops every inclusion that has an equal exclusion.
  std::size_t e = 0;
  for (const CICalendarDateTime& dt : inclusions) {
    while (e < exclusions.size() && Less(exclusions[e], dt)) ++e;
    if (e < exclusions.size() && exclusions[e].CompareDateTime(dt) == 0) continue;
    out.push_back(dt);
  }
}

}  // namespace iCal
