#include "CICalendar/CICalendarVTimezoneElement.h"

#include <algorithm>
#include <limits>

#include "CICalendar/CICalendarPeriod.h"
#include "CICalendar/CICalendarRecurrence.h"

namespace iCal {

namespace {

// Real zones change their offset at most a few times a year, with one rule per element. These
// limits keep a hostile element (a SECONDLY rule, a rule that never matches, hundreds of
// rules) to a small, fixed amount of work and memory per rebuild of its onset cache: the
// element's rules share one allowance, instead of each taking the general limits meant for
// events.
CICalendarRecurrence::ExpansionLimits OnsetLimits(std::size_t rules) {
  const int64_t share = static_cast<int64_t>(rules == 0 ? 1 : rules);
  CICalendarRecurrence::ExpansionLimits limits;
  limits.mMaxSteps = std::max<int64_t>(1000, 50000 / share);
  limits.mMaxInstances = std::max<int64_t>(64, 20000 / share);
  limits.mMaxCandidatesPerStep = 10000;
  limits.mMaxCandidates = std::max<int64_t>(20000, 1000000 / share);
  return limits;
}

// What all rules of an element spend together in one expansion: one rule's allowance, however
// many rules the floors above let through.
CICalendarRecurrence::ExpansionLimits ElementLimits() { return OnsetLimits(1); }

void DropTZIDs(CICalendarRecurrenceSet::DateTimeList& dates) {
  for (CICalendarDateTime& dt : dates) {
    if (!dt.mTimezone.mTZID.empty()) {
      dt.mTimezone.mTZID.clear();
      dt.mPosixCached = false;
    }
  }
}

// Onsets and rule instances cached by every element alive; the zones' lookups weigh it
// against the process-wide limit.
std::size_t gCachedOnsets = 0;

uint64_t gExpansions = 0;

// The work of the rules' expansions from the start, in candidates built: a step of the cursor
// weighs as much as the few candidates it copies along (the instance into the cache, the
// gathered inclusions and the onsets), so that the measure follows the time spent.
const int64_t kStepWeight = 4;

// A step also scans the rule's BYxxx lists for each candidate it limits: a list of a
// thousand entries makes a step cost a thousand comparisons, however few candidates it keeps.
int64_t StepWeight(const CICalendarRecurrence& rule) {
  return kStepWeight + static_cast<int64_t>(rule.GetBySeconds().size() + rule.GetByMinutes().size() +
                                            rule.GetByHours().size() + rule.GetByDay().size() +
                                            rule.GetByMonthDay().size() + rule.GetByYearDay().size() +
                                            rule.GetByWeekNo().size() + rule.GetByMonth().size() +
                                            rule.GetBySetPos().size());
}

int64_t WorkOf(const CICalendarRecurrenceSet& set, const CICalendarDateTime& start) {
  int64_t work = 0;
  for (const CICalendarRecurrence& rule : set.GetRules()) {
    if (!rule.HasCacheFor(start)) continue;
    const CICalendarRecurrence::Work spent = rule.GetSpentWork();
    work += StepWeight(rule) * spent.mSteps + spent.mCandidates;
  }
  return work;
}

// A UTC date-time as local time of the given offset, without zone.
CICalendarDateTime ToLocal(const CICalendarDateTime& utc, int32_t offsetSeconds) {
  CICalendarDateTime local(utc);
  local.mTimezone = CICalendarTimezone();
  local.AddSeconds(offsetSeconds);
  return local;
}

}  // namespace

CICalendarVTimezoneElement::CICalendarVTimezoneElement(uint32_t calendarRef)
    : CICalendarVTimezone(calendarRef) {}

CICalendarVTimezoneElement::CICalendarVTimezoneElement(const CICalendarVTimezoneElement& other)
    : CICalendarVTimezone(other),
      mStart(other.mStart),
      mTZOffsetTo(other.mTZOffsetTo),
      mTZName(other.mTZName),
      mRecurrences(other.mRecurrences),
      mExpandedUntil(other.mStart),
      mTextWeight(other.mTextWeight) {
  // The copy starts with empty caches, its rules' included: what the original cached stays
  // counted once, with the original.
  ReleaseCaches();
}

CICalendarVTimezoneElement::~CICalendarVTimezoneElement() { gCachedOnsets -= mCharged; }

std::size_t CICalendarVTimezoneElement::GetCachedOnsetTotal() { return gCachedOnsets; }

std::size_t CICalendarVTimezoneElement::GetCachedCount() const { return mCharged; }

void CICalendarVTimezoneElement::Recount() {
  std::size_t count = mOnsets.size();
  for (const CICalendarRecurrence& rule : mRecurrences.GetRules()) count += rule.GetCachedInstances().size();
  for (const CICalendarRecurrence& rule : mRecurrences.GetExrules()) count += rule.GetCachedInstances().size();
  gCachedOnsets = gCachedOnsets - mCharged + count;
  mCharged = count;
}

void CICalendarVTimezoneElement::ReleaseCaches() {
  mOnsets.clear();
  mOnsets.shrink_to_fit();
  for (CICalendarRecurrence& rule : mRecurrences.GetRules()) rule.ClearCache();
  for (CICalendarRecurrence& rule : mRecurrences.GetExrules()) rule.ClearCache();
  mExpandedUntil = mStart;
  Recount();
}

void CICalendarVTimezoneElement::FinishParse() {
  if (GetPropertyValue("DTSTART", mStart) && !mStart.mTimezone.mTZID.empty()) {
    // The onsets are local times of this very zone: a TZID here would send every comparison
    // back through the zone lookup that is asking.
    mStart.mTimezone.mTZID.clear();
    mStart.mPosixCached = false;
  }
  ReleaseCaches();
  GetPropertyValue("TZOFFSETTO", mTZOffsetTo, eValueUTCOffset);
  GetPropertyValue("TZNAME", mTZName);
  GetRecurrenceRules("RRULE", mRecurrences, true);
  GetRecurrenceDates("RDATE", mRecurrences, true);
  const CICalendarRecurrence::ExpansionLimits limits = OnsetLimits(mRecurrences.GetRules().size());
  for (CICalendarRecurrence& rule : mRecurrences.GetRules()) rule.SetExpansionLimits(limits);
  mRecurrences.SetExpansionLimits(ElementLimits());
  DropTZIDs(mRecurrences.GetDates());
  // What the zone's work allowance grows by: the rules and dates this element was given.
  mTextWeight = 64 + 16 * mRecurrences.GetDates().size();
  for (const CICalendarRecurrence& rule : mRecurrences.GetRules()) mTextWeight += rule.GetText().size();
  // The onsets are local times in the offset in force before them (TZOFFSETFROM), while an
  // UNTIL or RDATE may be given in UTC, as the zone databases write them. Compared field by
  // field with a local onset, a UTC end east of Greenwich drops the rule's last onset and
  // leaves the wrong element in force for good; in the local time of the onsets it does not.
  int32_t offsetFrom = 0;
  if (GetPropertyValue("TZOFFSETFROM", offsetFrom, eValueUTCOffset)) {
    for (CICalendarRecurrence& rule : mRecurrences.GetRules())
      if (rule.GetUseUntil() && rule.GetUntil().IsUTC() && !rule.GetUntil().IsDateOnly())
        rule.SetUntil(ToLocal(rule.GetUntil(), offsetFrom));
    for (CICalendarDateTime& date : mRecurrences.GetDates())
      if (date.IsUTC() && !date.IsDateOnly()) date = ToLocal(date, offsetFrom);
  }
  CICalendarComponent::FinishParse();
}

const CICalendarDateTime& CICalendarVTimezoneElement::OnsetBeforeLocal(const CICalendarDateTime& local,
                                                                      int64_t workLeft, std::size_t roomLeft,
                                                                      int64_t& workDone) {
  if (mRecurrences.IsEmpty() || mStart.CompareDateTime(local) > 0) return mStart;

  if (workLeft <= 0 || roomLeft == 0) return Latest(local);
  // Most lookups fall in years the cache already covers. Neither side carries a TZID; unless
  // both are UTC they compare by their fields, and then 1 January after dt's year cannot lie
  // beyond an end in a later year than that: the end need not be built.
  const bool byFields = !local.mTimezone.mUTC || !mExpandedUntil.mTimezone.mUTC || mExpandedUntil.mDateOnly;
  if (byFields && int64_t{local.mYear} + 1 < int64_t{mExpandedUntil.mYear}) return Latest(local);

  // 1 January after dt's year; the year is kept from overflowing (such a year lies beyond
  // anything a rule expands to anyway).
  CICalendarDateTime until(local);
  until.mDateOnly = false;
  until.mMonth = 1;
  until.mDay = 1;
  until.mHours = 0;
  until.mMinutes = 0;
  until.mSeconds = 0;
  if (until.mYear < std::numeric_limits<int32_t>::max()) ++until.mYear;
  // Every field is now in range: nothing to normalise.
  until.mPosixCached = false;

  if (until.CompareDateTime(mExpandedUntil) > 0) {
    // A reading that spent its zone work gets answers from the onsets cached as they stand.
    CICalendarVTimezone::ReadingBudget* const reading = CICalendarVTimezone::ReadingBudget::Current();
    if (reading != nullptr && reading->GetLeft() == 0) return Latest(local);
    const int64_t workBefore = WorkOf(mRecurrences, mStart);
    // The element's allowance, lowered to what its zone has left of work and of room: the
    // work of a step at its heaviest rule's weight, the room in instances its rules hold.
    CICalendarRecurrence::ExpansionLimits limits = ElementLimits();
    int64_t steps = 0, candidates = 0, weight = kStepWeight;
    std::size_t held = 0;
    for (const CICalendarRecurrence& rule : mRecurrences.GetRules()) {
      weight = std::max(weight, StepWeight(rule));
      if (!rule.HasCacheFor(mStart)) continue;
      steps += rule.GetSpentWork().mSteps;
      candidates += rule.GetSpentWork().mCandidates;
      held += rule.GetCachedInstances().size();
    }
    // Far above any element's own limits, and far from overflowing when added to.
    const int64_t left = std::min<int64_t>(workLeft, int64_t{1} << 50);
    limits.mMaxSteps = std::min(limits.mMaxSteps, steps + left / weight);
    limits.mMaxCandidates = std::min(limits.mMaxCandidates, candidates + left);
    const int64_t room = static_cast<int64_t>(std::min<std::size_t>(roomLeft, std::size_t{1} << 40));
    limits.mMaxInstances = std::min(limits.mMaxInstances, static_cast<int64_t>(held) + room);
    struct Lowered {
      CICalendarRecurrenceSet& set;
      ~Lowered() { set.SetExpansionLimits(ElementLimits()); }
    } lowered{mRecurrences};
    mRecurrences.SetExpansionLimits(limits);
    const std::size_t onsetsBefore = mOnsets.size();
    // The onsets from DTSTART up to the mark are there: only the years after it are added
    // (the rules go on from where they stopped as well), so a lookup in each later year
    // costs that year's onsets, not all of them again.
    ++gExpansions;
    mRecurrences.Expand(mStart, CICalendarPeriod(mExpandedUntil, until), mOnsets);
    // Asking each rule for the new span costs a search of its cache even when it adds
    // nothing, and each onset taken is copied: both are charged with the rules' steps.
    const int64_t work = WorkOf(mRecurrences, mStart) - workBefore +
                         static_cast<int64_t>(mRecurrences.GetRules().size() + mOnsets.size() - onsetsBefore);
    workDone += work;
    if (reading != nullptr && work > 0) reading->Spend(work);
    mExpandedUntil = until;
    Recount();
  }
  return Latest(local);
}

const CICalendarDateTime& CICalendarVTimezoneElement::Latest(const CICalendarDateTime& local) const {
  auto first = mOnsets.end();
  if (local.IsFloating()) {
    // A floating side compares by its fields whatever the other side's zone: the comparison
    // without the zone tests, in the search that every lookup makes.
    first = std::lower_bound(mOnsets.begin(), mOnsets.end(), local,
                             [](const CICalendarDateTime& onset, const CICalendarDateTime& t) {
                               return (onset.mDateOnly || t.mDateOnly ? onset.CompareDates(t) : onset.CompareFields(t)) < 0;
                             });
  } else {
    first = std::lower_bound(
        mOnsets.begin(), mOnsets.end(), local,
        [](const CICalendarDateTime& onset, const CICalendarDateTime& t) { return onset.CompareDateTime(t) < 0; });
  }
  if (first != mOnsets.begin()) return *(first - 1);
  return mStart;
}

bool CICalendarVTimezoneElement::OnsetLess(const CICalendarVTimezoneElement& a,
                                           const CICalendarVTimezoneElement& b) {
  return a.mStart.CompareDateTime(b.mStart) < 0;
}

std::unique_ptr<CICalendarComponent> CICalendarVTimezoneStandard::Create(uint32_t calendarRef) {
  return std::unique_ptr<CICalendarComponent>(new CICalendarVTimezoneStandard(calendarRef));
}

CICalendarVTimezoneStandard::~CICalendarVTimezoneStandard() = default;

std::unique_ptr<CICalendarComponent> CICalendarVTimezoneStandard::Clone() const {
  return std::unique_ptr<CICalendarComponent>(new CICalendarVTimezoneStandard(*this));
}

const std::string& CICalendarVTimezoneStandard::GetBeginLine() const {
  return GetComponentBeginLine(eComponentStandard);
}

const std::string& CICalendarVTimezoneStandard::GetEndLine() const {
  return GetComponentEndLine(eComponentStandard);
}

std::unique_ptr<CICalendarComponent> CICalendarVTimezoneDaylight::Create(uint32_t calendarRef) {
  return std::unique_ptr<CICalendarComponent>(new CICalendarVTimezoneDaylight(calendarRef));
}

CICalendarVTimezoneDaylight::~CICalendarVTimezoneDaylight() = default;

std::unique_ptr<CICalendarComponent> CICalendarVTimezoneDaylight::Clone() const {
  return std::unique_ptr<CICalendarComponent>(new CICalendarVTimezoneDaylight(*this));
}

const std::string& CICalendarVTimezoneDaylight::GetBeginLine() const {
  return GetComponentBeginLine(eComponentDaylight);
}

const std::string& CICalendarVTimezoneDaylight::GetEndLine() const {
  return GetComponentEndLine(eComponentDaylight);
}

uint64_t CICalendarVTimezone::GetExpansionCount() { return gExpansions; }

}  // namespace iCal
