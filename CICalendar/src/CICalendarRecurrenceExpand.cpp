// Expansion of a recurrence rule: a frequency cursor that starts at the start and moves by
// INTERVAL units, a candidate set built for each step by the BYxxx parts (expanders replace
// each candidate by one per list value, limiters keep the matching ones), BYSETPOS, and the
// COUNT and UNTIL ends. The rule table of which part expands or limits at which frequency is
// in BuildSet and ExpandYearly.
//
// Every date computed here goes through recurcal, which does the date-time class's arithmetic
// in 64 bits and refuses years outside its range: rule values are unbounded, and a candidate
// that would leave the range is dropped rather than wrapped.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CICalendar/CICalendarRecurrence.h"
#include "CICalendarRecurrenceCalendar.h"

namespace iCal {

namespace {

bool Less(const CICalendarDateTime& a, const CICalendarDateTime& b) {
  return a.CompareDateTime(b) < 0;
}

// Candidates are all copies of the start or of the cursor, so they share its zone and
// date-only flag, and for them the date-time comparison reduces to comparing the fields (the
// date alone for dates). That order is a strict weak ordering; it is cheaper than the general
// comparison, and the sort is stable all the same, so equal candidates keep the order in which
// the expanders produced them.
bool CandidateLess(const CICalendarDateTime& a, const CICalendarDateTime& b) {
  if (a.mYear != b.mYear) return a.mYear < b.mYear;
  if (a.mMonth != b.mMonth) return a.mMonth < b.mMonth;
  if (a.mDay != b.mDay) return a.mDay < b.mDay;
  if (a.mDateOnly) return false;
  if (a.mHours != b.mHours) return a.mHours < b.mHours;
  if (a.mMinutes != b.mMinutes) return a.mMinutes < b.mMinutes;
  return a.mSeconds < b.mSeconds;
}

// The ascending order of a candidate set, as indices: date-times are heavy to move (their
// zone owns a text), so the set stays where it is and is read through the order. Stable:
// equal candidates keep the order in which the expanders produced them.
void SortedOrder(const CICalendarRecurrence::DateTimeList& list, std::vector<uint32_t>& order) {
  order.resize(list.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  const auto less = [&list](uint32_t a, uint32_t b) { return CandidateLess(list[a], list[b]); };
  if (std::is_sorted(list.begin(), list.end(), CandidateLess)) return;
  if (order.size() <= 32) {
    // A step's set is usually small: an insertion sort, without the buffer that
    // std::stable_sort allocates.
    for (std::size_t i = 1; i < order.size(); ++i) {
      const uint32_t moving = order[i];
      std::size_t j = i;
      for (; j > 0 && less(moving, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = moving;
    }
    return;
  }
  std::stable_sort(order.begin(), order.end(), less);
}

// Exact identity (fields, date-only flag, zone), for the instance cache: the loose comparison
// would let the cache of a date-only start answer for a date-time start on the same day.
bool Identical(const CICalendarDateTime& a, const CICalendarDateTime& b) {
  return a.mYear == b.mYear && a.mMonth == b.mMonth && a.mDay == b.mDay && a.mHours == b.mHours &&
         a.mMinutes == b.mMinutes && a.mSeconds == b.mSeconds && a.mDateOnly == b.mDateOnly &&
         a.mTimezone.mUTC == b.mTimezone.mUTC && a.mTimezone.mTZID == b.mTimezone.mTZID;
}

// Whether `now` lies after `before`, both being positions of one cursor (same zone and
// date-only flag), which is what the date-time comparison reduces to for them.
bool MovedForward(const CICalendarDateTime& now, const int32_t (&before)[6], bool dateOnly) {
  const int32_t fields[6] = {now.mYear, now.mMonth, now.mDay, now.mHours, now.mMinutes, now.mSeconds};
  const int n = dateOnly ? 3 : 6;
  for (int i = 0; i < n; ++i) {
    if (fields[i] != before[i]) return fields[i] > before[i];
  }
  return false;
}

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

int32_t WeekdayOf(const CICalendarDateTime& dt) {
  return recurcal::Weekday(dt.mYear, dt.mMonth, dt.mDay);
}

template <typename Pred>
void KeepIf(CICalendarRecurrence::DateTimeList& set, Pred keep) {
  set.erase(std::remove_if(set.begin(), set.end(),
                           [&](const CICalendarDateTime& dt) { return !keep(dt); }),
            set.end());
}

}  // namespace

// Work done by one expansion against its limits. Candidates are counted as the expanders
// produce them, not against the worst case their lists allow: most of a big product is
// usually filtered out again, and a rule whose real output fits must expand in full.
struct CICalendarRecurrence::Budget {
  Budget(const ExpansionLimits& limits, const CICalendarDateTime& start,
         const CICalendarDateTime& end, const CICalendarDateTime* until)
      : mLimits(limits), mStart(start), mEnd(end), mUntil(until) {}
  // Working space for the sorted order of a candidate set, kept across the steps.
  std::vector<uint32_t> mOrder;
  // Reserves room for `size` * `factor` candidates at once (the start of a step, BYSETPOS).
  bool Take(std::size_t size, std::size_t factor) {
    // Both sizes are bounded by list lengths of a parsed text, so the product fits.
    const int64_t need = static_cast<int64_t>(size) * static_cast<int64_t>(factor);
    if (need > mLimits.mMaxCandidatesPerStep || mCandidates + need > mLimits.mMaxCandidates) {
      return false;
    }
    mCandidates += need;
    return true;
  }
  // Adds one candidate an expander produced to `out`. False when a candidate limit is passed.
  // In the step's last part (mFinal), a candidate that the expansion would skip (before the
  // start) or stop at (at or after the period's end, after UNTIL) is not kept: only the first
  // of the latter, in the order of the step, is remembered, and the expansion stops there.
  bool Emit(DateTimeList& out, const CICalendarDateTime& candidate) {
    if (++mCandidates > mLimits.mMaxCandidates) return false;
    if (mFinal) {
      if (candidate.CompareDateTime(mStart) < 0) return true;
      if (!Less(candidate, mEnd) || (mUntil != nullptr && candidate.CompareDateTime(*mUntil) > 0)) {
        if (!mStopped || CandidateLess(candidate, mStop)) mStop = candidate;
        mStopped = true;
        return true;
      }
    }
    if (static_cast<int64_t>(out.size()) >= mLimits.mMaxCandidatesPerStep) return false;
    out.push_back(candidate);
    return true;
  }
  void BeginStep() {
    mFinal = false;
    mStopped = false;
  }
  // Marks whether the part about to run is the step's last, and gives the budget to it.
  Budget& Final(bool last) {
    mFinal = last;
    return *this;
  }
  const ExpansionLimits& mLimits;
  const CICalendarDateTime& mStart;
  const CICalendarDateTime& mEnd;
  const CICalendarDateTime* mUntil;
  int64_t mCandidates = 0;
  int64_t mSteps = 0;
  // Set while the step's last part runs, when no BYSETPOS follows it.
  bool mFinal = false;
  // A candidate of this step left out because the expansion stops at it; the earliest one.
  bool mStopped = false;
  CICalendarDateTime mStop;
};

namespace {

// One copy per value with the time field set to it. Values outside the usual range are stored
// as they are and nothing is normalised.
template <typename Budget>
bool TimeFieldExpand(CICalendarRecurrence::DateTimeList& set,
                     CICalendarRecurrence::DateTimeList& scratch, const std::vector<int32_t>& values,
                     int32_t CICalendarDateTime::*field, Budget& budget) {
  scratch.clear();
  CICalendarDateTime copy;
  for (const CICalendarDateTime& candidate : set) {
    copy = candidate;
    copy.mPosixCached = false;
    for (int32_t value : values) {
      copy.*field = value;
      if (!budget.Emit(scratch, copy)) return false;
    }
  }
  set.swap(scratch);
  return true;
}

// BYDAY in a candidate's year or month. An entry with an ordinal is placed by `place` and
// kept wherever it lands (an ordinal beyond the span's occurrences runs into a neighbouring
// span). An entry without one gives every such weekday of the span: the first one, then a week
// at a time while `sameSpan` holds, which is what placing the 1st, 2nd, ... of them one by one
// and keeping those inside the span yields.
template <typename Place, typename SameSpan, typename Budget>
bool ByDayExpandInSpan(const std::vector<CICalendarRecurrence::WeekdayNum>& byDay,
                       CICalendarRecurrence::DateTimeList& set,
                       CICalendarRecurrence::DateTimeList& scratch, Place place, SameSpan sameSpan,
                       Budget& budget) {
  scratch.clear();
  for (const CICalendarDateTime& candidate : set) {
    for (const CICalendarRecurrence::WeekdayNum& entry : byDay) {
      CICalendarDateTime copy = candidate;
      if (entry.first != 0) {
        if (place(copy, entry.first, entry.second) && !budget.Emit(scratch, copy)) return false;
        continue;
      }
      if (!place(copy, 1, entry.second)) continue;
      while (sameSpan(copy, candidate)) {
        if (!budget.Emit(scratch, copy)) return false;
        if (!recurcal::SetNormalisedDate(copy, copy.mYear, copy.mMonth,
                                         static_cast<int64_t>(copy.mDay) + 7)) {
          break;
        }
      }
    }
  }
  set.swap(scratch);
  return true;
}

}  // namespace

bool CICalendarRecurrence::HasByParts() const {
  return !mBySeconds.empty() || !mByMinutes.empty() || !mByHours.empty() || !mByDay.empty() ||
         !mByMonthDay.empty() || !mByYearDay.empty() || !mByWeekNo.empty() || !mByMonth.empty() ||
         !mBySetPos.empty();
}

void CICalendarRecurrence::Expand(const CICalendarDateTime& start, const CICalendarPeriod& period,
                                  DateTimeList& out) {
  if (mCacheValid && !Identical(start, mCache.Get()->mStart)) ClearCache();
  Cache& cache = mCache.Make();
  DateTimeList& cached = cache.mInstances;
  std::size_t from = 0;
  if (!mCacheValid || (!mCacheComplete && Less(cache.mEnd, period.mEnd))) {
    if (!mCacheValid) cache.mSpent = Work();
    mRunWork = Work();
    // Counted into the cache also when the run ends by an exception: the work was done.
    struct Account {
      Work& run;
      Work& total;
      ~Account() {
        total.mSteps += run.mSteps;
        total.mCandidates += run.mCandidates;
      }
    } account{mRunWork, cache.mSpent};
    bool complete;
    if (mCacheValid) {
      // The last expansion stopped at its period's end: it goes on from where it stopped, with
      // what it had counted, so that asking for later and later ends costs the new span only.
      // Every instance cached so far lies before the old end, but for the start, which comes
      // first whatever the period.
      if (!Less(period.mStart, cache.mEnd)) from = cached.size();
      complete = HasByParts() ? RunComplex(start, period, cached, 0, cache.mResume)
                              : RunSimple(period, cached, 0, cache.mResume);
    } else {
      cached.clear();
      cache.mAscending = true;
      cache.mChecked = 0;
      mCacheCapped = false;
      complete = HasByParts() ? BeginComplex(start, period, cached, cache.mResume)
                              : RunSimple(period, cached, 0, cache.mResume = ExpansionState(start));
    }
    mCacheValid = true;
    cache.mStart = start;
    cache.mEnd = period.mEnd;
    mCacheComplete = complete;
    // A complete cache never goes on: nothing to keep for it.
    if (complete) cache.mResume = ExpansionState();
  }
  const auto inPeriod = [&period](const CICalendarDateTime& instance) {
    return !Less(instance, period.mStart) && Less(instance, period.mEnd);
  };
  // Only what was added since the last check is checked: the check follows the work, not the
  // cache.
  for (std::size_t i = std::max<std::size_t>(cache.mChecked, 1); cache.mAscending && i < cached.size(); ++i)
    if (!Less(cached[i - 1], cached[i])) cache.mAscending = false;
  cache.mChecked = cached.size();
  if (cache.mAscending) {
    // A lookup in a later period costs a search and what it takes, not a pass over every
    // instance cached before it.
    auto first = std::lower_bound(cached.begin(), cached.end(), period.mStart, Less);
    for (; first != cached.end() && Less(*first, period.mEnd); ++first) out.push_back(*first);
    return;
  }
  if (from > 0 && inPeriod(cached[0])) out.push_back(cached[0]);
  for (std::size_t i = from; i < cached.size(); ++i) {
    if (inPeriod(cached[i])) out.push_back(cached[i]);
  }
}

bool CICalendarRecurrence::HasCacheFor(const CICalendarDateTime& start) const {
  return mCacheValid && Identical(start, mCache.Get()->mStart);
}

CICalendarRecurrence::Work CICalendarRecurrence::GetSpentWork() const {
  const Cache* cache = mCache.Get();
  return mCacheValid && cache != nullptr ? cache->mSpent : Work();
}

void CICalendarRecurrence::ClearCache() {
  mCacheValid = false;
  mCacheComplete = false;
  mCacheCapped = false;
  mCache.Reset();
}

const CICalendarRecurrence::DateTimeList& CICalendarRecurrence::GetCachedInstances() const {
  static const DateTimeList& none = *new DateTimeList;  // never destroyed: read late in exit too
  const Cache* cache = mCache.Get();
  return cache != nullptr ? cache->mInstances : none;
}

bool CICalendarRecurrence::RunSimple(const CICalendarPeriod& period, DateTimeList& out,
                                     std::size_t base, ExpansionState& state) {
  CICalendarDateTime& cursor = state.mCursor;
  struct Spent {
    const ExpansionState& state;
    const int64_t steps;
    Work& into;
    ~Spent() { into.mSteps += state.mSteps - steps; }
  } spent{state, state.mSteps, mRunWork};
  while (Less(cursor, period.mEnd)) {
    if (static_cast<int64_t>(out.size() - base) >= mLimits.mMaxInstances ||
        ++state.mSteps > mLimits.mMaxSteps) {
      mCacheCapped = true;
      return true;
    }
    out.push_back(cursor);
    const int32_t before[6] = {cursor.mYear,  cursor.mMonth,   cursor.mDay,
                               cursor.mHours, cursor.mMinutes, cursor.mSeconds};
    // A step that leaves the year range or does not move forward (an HOURLY rule on a
    // date-only start, whose time is zeroed again) ends the expansion.
    if (!recurcal::AddUnits(cursor, mFreq, mInterval) ||
        !MovedForward(cursor, before, cursor.mDateOnly)) {
      mCacheCapped = true;
      return true;
    }
    if (mUseCount) {
      if (++state.mCounter >= mCount) return true;
    } else if (mUseUntil && cursor.CompareDateTime(mUntil) > 0) {
      return true;
    }
  }
  return false;
}

bool CICalendarRecurrence::ComplexExpand(const CICalendarDateTime& start,
                                         const CICalendarPeriod& period, DateTimeList& out) {
  ExpansionState state;
  return BeginComplex(start, period, out, state);
}

bool CICalendarRecurrence::BeginComplex(const CICalendarDateTime& start,
                                        const CICalendarPeriod& period, DateTimeList& out,
                                        ExpansionState& state) {
  const std::size_t base = out.size();
  out.push_back(start);
  state = ExpansionState(start);
  if (mUseCount) {
    state.mCounter = 1;
    if (mCount == 1) return true;
  }
  // The expanders look months up in tables; a start whose month or year the arithmetic cannot
  // take is not expanded beyond itself.
  if (start.mMonth < 1 || start.mMonth > 12 || start.mYear < recurcal::kMinYear ||
      start.mYear > recurcal::kMaxYear) {
    mCacheCapped = true;
    return true;
  }
  return RunComplex(start, period, out, base, state);
}

bool CICalendarRecurrence::RunComplex(const CICalendarDateTime& start,
                                      const CICalendarPeriod& period, DateTimeList& out,
                                      std::size_t base, ExpansionState& state) {
  CICalendarDateTime& cursor = state.mCursor;
  const int32_t rememberedDay = start.mDay;
  Budget budget(mLimits, start, period.mEnd, mUseUntil ? &mUntil : nullptr);
  budget.mSteps = state.mSteps;
  budget.mCandidates = state.mCandidates;
  // The work of this run, counted on every way out (a step built again after a pause counts
  // again: it is done again).
  struct Spent {
    const Budget& budget;
    const int64_t steps;
    const int64_t candidates;
    Work& into;
    ~Spent() {
      into.mSteps += budget.mSteps - steps;
      into.mCandidates += budget.mCandidates - candidates;
    }
  } spent{budget, budget.mSteps, budget.mCandidates, mRunWork};
  bool atCursor = state.mAtCursor;
  // A step that stopped at an earlier end is built again; the candidates before the one it
  // stopped at were taken then.
  bool skip = state.mSkip;
  DateTimeList set;
  DateTimeList scratch;
  while (true) {
    if (!atCursor) {
      // After a step: the period's end decides first (also for a cursor that stopped at an
      // earlier end and is asked again), then the cursor moves on.
      if (!Less(cursor, period.mEnd)) {
        state.PauseAfterStep(budget.mSteps, budget.mCandidates);
        return false;
      }
      if (!Advance(cursor, rememberedDay)) {
        mCacheCapped = true;
        return true;
      }
    }
    atCursor = false;
    const int64_t stepsBefore = budget.mSteps;
    const int64_t candidatesBefore = budget.mCandidates;
    if (++budget.mSteps > mLimits.mMaxSteps || !BuildSet(cursor, set, scratch, budget)) {
      mCacheCapped = true;
      return true;
    }
    SortedOrder(set, budget.mOrder);
    for (const uint32_t index : budget.mOrder) {
      const CICalendarDateTime& candidate = set[index];
      if (skip && CandidateLess(candidate, state.mSkipBefore)) continue;
      // The candidates are taken in order up to the first one the expansion stops at, whether
      // that one was kept in the set or only remembered.
      if (budget.mStopped && !CandidateLess(candidate, budget.mStop)) break;
      const int order = candidate.CompareDateTime(start);
      if (order < 0) continue;
      if (!Less(candidate, period.mEnd)) {
        state.PauseInStep(stepsBefore, candidatesBefore, candidate);
        return false;
      }
      if (mUseUntil && candidate.CompareDateTime(mUntil) > 0) return true;
      if (order == 0) continue;
      if (static_cast<int64_t>(out.size() - base) >= mLimits.mMaxInstances) {
        mCacheCapped = true;
        return true;
      }
      out.push_back(candidate);
      if (mUseCount && ++state.mCounter >= mCount) return true;
    }
    skip = false;
    if (budget.mStopped) {
      if (Less(budget.mStop, period.mEnd)) return true;  // after UNTIL
      state.PauseInStep(stepsBefore, candidatesBefore, budget.mStop);
      return false;
    }
  }
}

bool CICalendarRecurrence::Advance(CICalendarDateTime& cursor, int32_t rememberedDay) const {
  const int32_t before[6] = {cursor.mYear,  cursor.mMonth,   cursor.mDay,
                             cursor.mHours, cursor.mMinutes, cursor.mSeconds};
  if (mFreq == eMonthly) {
    // INTERVAL months on, on the start's day, or on the month's last day when it is shorter;
    // the time of day is left as it is.
    int64_t month = static_cast<int64_t>(cursor.mMonth) + mInterval;
    const int64_t year = cursor.mYear + recurcal::FloorDiv(month - 1, 12);
    month = recurcal::FloorMod(month - 1, 12) + 1;
    if (year < recurcal::kMinYear || year > recurcal::kMaxYear) return false;
    const int32_t length = recurcal::DaysInMonth(month, year);
    cursor.mYear = static_cast<int32_t>(year);
    cursor.mMonth = static_cast<int32_t>(month);
    cursor.mDay = rememberedDay <= length ? rememberedDay : length;
    cursor.mPosixCached = false;
  } else if (!recurcal::AddUnits(cursor, mFreq, mInterval)) {
    return false;
  }
  return MovedForward(cursor, before, cursor.mDateOnly);
}

bool CICalendarRecurrence::LastPart(Part part) const {
  if (!mBySetPos.empty()) return false;
  const std::vector<int32_t>* const lists[] = {&mByMonth,    &mByWeekNo, &mByYearDay,
                                               &mByMonthDay, nullptr,    &mByHours,
                                               &mByMinutes,  &mBySeconds};
  for (int later = part + 1; later < kPartCount; ++later) {
    if (later == kDay ? !mByDay.empty() : !lists[later]->empty()) return false;
  }
  return true;
}

bool CICalendarRecurrence::BuildSet(const CICalendarDateTime& cursor, DateTimeList& set,
                                    DateTimeList& scratch, Budget& budget) const {
  set.clear();
  set.push_back(cursor);
  budget.BeginStep();
  if (!budget.Take(1, 1)) return false;
  switch (mFreq) {
    case eYearly:
      if (!ExpandYearly(cursor, set, scratch, budget)) return false;
      break;
    case eSecondly:
      ExpandSecondly(cursor, set);
      break;
    default: {
      // MINUTELY to MONTHLY: the date parts first, then the time parts from the largest.
      if (!mByMonth.empty()) ByMonthLimit(set);
      if (!mByWeekNo.empty() && mFreq != eMonthly) ByWeekNoLimit(set);
      if (mFreq == eMonthly) {
        if (!mByMonthDay.empty() && !ByMonthDayExpand(set, scratch, budget.Final(LastPart(kMonthDay)))) {
          return false;
        }
        if (!mByDay.empty()) {
          if (mByMonthDay.empty() && mByYearDay.empty()) {
            if (!ByDayExpandMonthly(set, scratch, budget.Final(LastPart(kDay)))) return false;
          } else {
            ByDayLimit(set);
          }
        }
      } else if (mFreq == eWeekly) {
        if (!mByDay.empty() && !ByDayExpandWeekly(set, scratch, budget.Final(LastPart(kDay)))) {
          return false;
        }
      } else {
        if (!mByMonthDay.empty()) ByMonthDayLimit(set);
        if (!mByDay.empty()) ByDayLimit(set);
      }
      if (!mByHours.empty()) {
        if (mFreq <= eHourly) {
          ByHourLimit(set);
        } else if (!ByHourExpand(set, scratch, budget.Final(LastPart(kHour)))) {
          return false;
        }
      }
      if (!mByMinutes.empty()) {
        if (mFreq <= eMinutely) {
          ByMinuteLimit(set);
        } else if (!ByMinuteExpand(set, scratch, budget.Final(LastPart(kMinute)))) {
          return false;
        }
      }
      if (!mBySeconds.empty() && !BySecondExpand(set, scratch, budget.Final(LastPart(kSecond)))) {
        return false;
      }
      break;
    }
  }
  if (!mBySetPos.empty() && !set.empty()) {
    if (!budget.Take(mBySetPos.size(), 1)) return false;
    BySetPosLimit(set, scratch, budget.mOrder);
  }
  return true;
}

bool CICalendarRecurrence::ExpandYearly(const CICalendarDateTime& /*cursor*/, DateTimeList& set,
                                        DateTimeList& scratch, Budget& budget) const {
  if (!mByMonth.empty() && !ByMonthExpand(set, scratch, budget.Final(LastPart(kMonth)))) return false;
  if (!mByWeekNo.empty() && !ByWeekNoExpand(set, scratch, budget.Final(LastPart(kWeekNo)))) {
    return false;
  }
  if (!mByYearDay.empty() && !ByYearDayExpand(set, scratch, budget.Final(LastPart(kYearDay)))) {
    return false;
  }
  if (!mByMonthDay.empty() && !ByMonthDayExpand(set, scratch, budget.Final(LastPart(kMonthDay)))) {
    return false;
  }
  if (!mByDay.empty()) {
    if (!mByYearDay.empty() || !mByMonthDay.empty()) {
      ByDayLimit(set);
    } else if (!mByWeekNo.empty()) {
      if (!ByDayExpandWeekly(set, scratch, budget.Final(LastPart(kDay)))) return false;
    } else if (!mByMonth.empty()) {
      if (!ByDayExpandMonthly(set, scratch, budget.Final(LastPart(kDay)))) return false;
    } else {
      if (!ByDayExpandYearly(set, scratch, budget.Final(LastPart(kDay)))) return false;
    }
  }
  if (!mByHours.empty() && !ByHourExpand(set, scratch, budget.Final(LastPart(kHour)))) return false;
  if (!mByMinutes.empty() && !ByMinuteExpand(set, scratch, budget.Final(LastPart(kMinute)))) {
    return false;
  }
  if (!mBySeconds.empty() && !BySecondExpand(set, scratch, budget.Final(LastPart(kSecond)))) {
    return false;
  }
  return true;
}

bool CICalendarRecurrence::ExpandSecondly(const CICalendarDateTime& /*cursor*/,
                                          DateTimeList& set) const {
  if (!mByMonth.empty()) ByMonthLimit(set);
  if (!mByWeekNo.empty()) ByWeekNoLimit(set);
  if (!mByMonthDay.empty()) ByMonthDayLimit(set);
  if (!mByDay.empty()) ByDayLimit(set);
  if (!mByHours.empty()) ByHourLimit(set);
  if (!mByMinutes.empty()) ByMinuteLimit(set);
  if (!mBySeconds.empty()) BySecondLimit(set);
  return true;
}

// ---- expanders ----

bool CICalendarRecurrence::ByMonthExpand(DateTimeList& set, DateTimeList& scratch,
                                         Budget& budget) const {
  scratch.clear();
  for (const CICalendarDateTime& candidate : set) {
    for (int32_t month : mByMonth) {
      // The day and time stay unnormalised (31 February stays), but a month outside 1-12
      // names no month: nothing in the date arithmetic could place it, so it yields nothing.
      if (month < 1 || month > 12) continue;
      CICalendarDateTime copy = candidate;
      copy.mMonth = month;
      copy.mPosixCached = false;
      if (!budget.Emit(scratch, copy)) return false;
    }
  }
  set.swap(scratch);
  return true;
}

bool CICalendarRecurrence::ByWeekNoExpand(DateTimeList& set, DateTimeList& scratch,
                                          Budget& budget) const {
  scratch.clear();
  for (const CICalendarDateTime& candidate : set) {
    for (int32_t n : mByWeekNo) {
      CICalendarDateTime copy = candidate;
      const int64_t b = recurcal::Weekday(copy.mYear, 1, 1);
      const int64_t d = 7 * static_cast<int64_t>(n) - b;
      bool ok = true;
      // Two moves, as the week numbering of this format has always placed them: the first
      // only for a year that begins Sunday to Thursday, the second always, each from the year
      // the copy has at that moment.
      if (b <= 4) {
        if (d - 7 > 0) {
          ok = recurcal::SetNormalisedDate(copy, copy.mYear, 1, d - 7);
        } else if (d - 7 < 0) {
          ok = recurcal::SetNormalisedDate(copy, static_cast<int64_t>(copy.mYear) + 1, 1, d - 6);
        }
      }
      if (ok && d > 0) {
        ok = recurcal::SetNormalisedDate(copy, copy.mYear, 1, d);
      } else if (ok && d < 0) {
        ok = recurcal::SetNormalisedDate(copy, static_cast<int64_t>(copy.mYear) + 1, 1, d + 1);
      }
      if (ok && !budget.Emit(scratch, copy)) return false;
    }
  }
  set.swap(scratch);
  return true;
}

bool CICalendarRecurrence::ByYearDayExpand(DateTimeList& set, DateTimeList& scratch,
                                           Budget& budget) const {
  scratch.clear();
  for (const CICalendarDateTime& candidate : set) {
    for (int32_t n : mByYearDay) {
      CICalendarDateTime copy = candidate;
      bool ok = true;
      if (n > 0) {
        ok = recurcal::SetNormalisedDate(copy, copy.mYear, 1, n);
      } else if (n < 0) {
        ok = recurcal::SetNormalisedDate(copy, static_cast<int64_t>(copy.mYear) + 1, 1,
                                         static_cast<int64_t>(n) + 1);
      }
      if (ok && !budget.Emit(scratch, copy)) return false;
    }
  }
  set.swap(scratch);
  return true;
}

bool CICalendarRecurrence::ByMonthDayExpand(DateTimeList& set, DateTimeList& scratch,
                                            Budget& budget) const {
  scratch.clear();
  for (const CICalendarDateTime& candidate : set) {
    for (int32_t n : mByMonthDay) {
      CICalendarDateTime copy = candidate;
      bool ok = true;
      if (n > 0) {
        ok = recurcal::SetNormalisedDate(copy, copy.mYear, copy.mMonth, n);
      } else if (n < 0) {
        ok = recurcal::SetNormalisedDate(copy, copy.mYear, static_cast<int64_t>(copy.mMonth) + 1,
                                         static_cast<int64_t>(n) + 1);
      }
      if (ok && !budget.Emit(scratch, copy)) return false;
    }
  }
  set.swap(scratch);
  return true;
}

bool CICalendarRecurrence::ByDayExpandYearly(DateTimeList& set, DateTimeList& scratch,
                                             Budget& budget) const {
  return ByDayExpandInSpan(mByDay, set, scratch, recurcal::SetYearWeekDay,
                           [](const CICalendarDateTime& a, const CICalendarDateTime& b) {
                             return a.mYear == b.mYear;
                           },
                           budget);
}

bool CICalendarRecurrence::ByDayExpandMonthly(DateTimeList& set, DateTimeList& scratch,
                                              Budget& budget) const {
  return ByDayExpandInSpan(mByDay, set, scratch, recurcal::SetMonthWeekDay,
                           [](const CICalendarDateTime& a, const CICalendarDateTime& b) {
                             return a.mMonth == b.mMonth;
                           },
                           budget);
}

bool CICalendarRecurrence::ByDayExpandWeekly(DateTimeList& set, DateTimeList& scratch,
                                             Budget& budget) const {
  scratch.clear();
  for (const CICalendarDateTime& candidate : set) {
    const int64_t sinceWeekStart = recurcal::FloorMod(WeekdayOf(candidate) - mWeekStart, 7);
    for (const WeekdayNum& entry : mByDay) {
      // Ordinals have no meaning within one week; such entries are not used here.
      if (entry.first != 0) continue;
      const int64_t offset = recurcal::FloorMod(entry.second - mWeekStart, 7) - sinceWeekStart;
      CICalendarDateTime copy = candidate;
      if (recurcal::SetNormalisedDate(copy, copy.mYear, copy.mMonth,
                                      static_cast<int64_t>(copy.mDay) + offset) &&
          !budget.Emit(scratch, copy)) {
        return false;
      }
    }
  }
  set.swap(scratch);
  return true;
}

bool CICalendarRecurrence::ByHourExpand(DateTimeList& set, DateTimeList& scratch,
                                        Budget& budget) const {
  return TimeFieldExpand(set, scratch, mByHours, &CICalendarDateTime::mHours, budget);
}

bool CICalendarRecurrence::ByMinuteExpand(DateTimeList& set, DateTimeList& scratch,
                                          Budget& budget) const {
  return TimeFieldExpand(set, scratch, mByMinutes, &CICalendarDateTime::mMinutes, budget);
}

bool CICalendarRecurrence::BySecondExpand(DateTimeList& set, DateTimeList& scratch,
                                          Budget& budget) const {
  return TimeFieldExpand(set, scratch, mBySeconds, &CICalendarDateTime::mSeconds, budget);
}

// ---- limiters ----

void CICalendarRecurrence::ByMonthLimit(DateTimeList& set) const {
  KeepIf(set, [&](const CICalendarDateTime& dt) { return Contains(mByMonth, dt.mMonth); });
}

void CICalendarRecurrence::ByWeekNoLimit(DateTimeList& set) const {
  KeepIf(set, [&](const CICalendarDateTime& dt) {
    const int32_t week = recurcal::WeekNo(dt.mYear, dt.mMonth, dt.mDay);
    for (int32_t n : mByWeekNo) {
      if (n > 0 && n == week) return true;
    }
    return false;
  });
}

void CICalendarRecurrence::ByMonthDayLimit(DateTimeList& set) const {
  KeepIf(set, [&](const CICalendarDateTime& dt) {
    const int64_t fromEnd =
        static_cast<int64_t>(dt.mDay) - recurcal::DaysInMonth(dt.mMonth, dt.mYear) - 1;
    for (int32_t n : mByMonthDay) {
      if ((n > 0 && n == dt.mDay) || (n < 0 && n == fromEnd)) return true;
    }
    return false;
  });
}

void CICalendarRecurrence::ByDayLimit(DateTimeList& set) const {
  KeepIf(set, [&](const CICalendarDateTime& dt) {
    const int32_t weekday = WeekdayOf(dt);
    for (const WeekdayNum& entry : mByDay) {
      if (entry.second != weekday) continue;
      if (entry.first == 0) return true;
      // The ordinal always counts within the candidate's month, at every frequency.
      CICalendarDateTime copy = dt;
      if (recurcal::SetMonthWeekDay(copy, entry.first, entry.second) && copy.mYear == dt.mYear &&
          copy.mMonth == dt.mMonth && copy.mDay == dt.mDay) {
        return true;
      }
    }
    return false;
  });
}

void CICalendarRecurrence::ByHourLimit(DateTimeList& set) const {
  KeepIf(set, [&](const CICalendarDateTime& dt) { return Contains(mByHours, dt.mHours); });
}

void CICalendarRecurrence::ByMinuteLimit(DateTimeList& set) const {
  KeepIf(set, [&](const CICalendarDateTime& dt) { return Contains(mByMinutes, dt.mMinutes); });
}

void CICalendarRecurrence::BySecondLimit(DateTimeList& set) const {
  KeepIf(set, [&](const CICalendarDateTime& dt) { return Contains(mBySeconds, dt.mSeconds); });
}

void CICalendarRecurrence::BySetPosLimit(DateTimeList& set, DateTimeList& scratch,
                                         std::vector<uint32_t>& order) const {
  SortedOrder(set, order);
  const int64_t size = static_cast<int64_t>(set.size());
  scratch.clear();
  for (int32_t n : mBySetPos) {
    if (n >= 1 && n <= size) {
      scratch.push_back(set[order[n - 1]]);
    } else if (n <= -1 && n >= -size) {
      scratch.push_back(set[order[size + n]]);
    }
  }
  set.swap(scratch);
}

}  // namespace iCal
