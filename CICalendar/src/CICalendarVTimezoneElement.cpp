#include "CICalendar/CICalendarVTimezoneElement.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <unordered_map>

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

// The record of rules whose expansion cost much and keeps little (see CICalendarVTimezone):
// each rule as it stood, its instance cache and where it stopped included, by the text that
// defines its expansion; oldest entries first out.
struct CostlyRules {
  std::unordered_map<std::string, CICalendarRecurrence> mEntries;
  std::deque<std::string> mOrder;
  std::size_t mKeyBytes = 0;

  void Keep(std::string key, const CICalendarRecurrence& rule) {
    if (key.size() > CICalendarVTimezone::kCostlyRuleKeyBytes / 16) return;
    auto found = mEntries.find(key);
    if (found != mEntries.end()) {
      found->second = rule;  // it went on since: keep where it stands now
      return;
    }
    while (!mOrder.empty() && (mEntries.size() >= CICalendarVTimezone::kCostlyRuleEntries ||
                               mKeyBytes + key.size() > CICalendarVTimezone::kCostlyRuleKeyBytes)) {
      mKeyBytes -= mOrder.front().size();
      mEntries.erase(mOrder.front());
      mOrder.pop_front();
    }
    mEntries.emplace(key, rule);
    mKeyBytes += key.size();
    mOrder.push_back(std::move(key));
  }
  const CICalendarRecurrence* Find(const std::string& key) const {
    auto found = mEntries.find(key);
    return found == mEntries.end() ? nullptr : &found->second;
  }
};

CostlyRules& Costly() {
  static CostlyRules& record = *new CostlyRules;  // never destroyed: lookups may run late in exit
  return record;
}

// What defines one expansion of a rule from a start: equal keys expand to equal instances.
std::string CostlyKey(const CICalendarRecurrence& rule, const CICalendarDateTime& start) {
  const CICalendarRecurrence::ExpansionLimits& limits = rule.GetExpansionLimits();
  char fields[512];  // room for every field at its widest
  const CICalendarDateTime& until = rule.GetUntil();
  std::snprintf(fields, sizeof fields, "%d %d %d %d %d %d %d %d|%d %d %d %d %d %d %d %d %d|%lld %lld %lld %lld|",
                start.mYear, start.mMonth, start.mDay, start.mHours, start.mMinutes, start.mSeconds,
                int(start.mDateOnly), int(start.mTimezone.mUTC), int(rule.GetUseUntil()), until.mYear,
                until.mMonth, until.mDay, until.mHours, until.mMinutes, until.mSeconds, int(until.mDateOnly),
                int(until.mTimezone.mUTC), static_cast<long long>(limits.mMaxSteps),
                static_cast<long long>(limits.mMaxInstances), static_cast<long long>(limits.mMaxCandidatesPerStep),
                static_cast<long long>(limits.mMaxCandidates));
  // The parts as read (the text of a rule read in part is its original text, which reads to the
  // same parts again).
  return fields + rule.GetText();
}

// The work of the rules' expansions from the start, in candidates built: a step of the cursor
// weighs as much as the few candidates it copies along (the instance into the cache, the
// gathered inclusions and the onsets), so that the measure follows the time spent.
const int64_t kStepWeight = 4;

int64_t WorkOf(const CICalendarRecurrenceSet& set, const CICalendarDateTime& start) {
  int64_t work = 0;
  for (const CICalendarRecurrence& rule : set.GetRules()) {
    if (!rule.HasCacheFor(start)) continue;
    const CICalendarRecurrence::Work spent = rule.GetSpentWork();
    work += kStepWeight * spent.mSteps + spent.mCandidates;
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
      mExpandedUntil(other.mStart) {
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

CICalendarDateTime CICalendarVTimezoneElement::FindOnsetBefore(const CICalendarDateTime& dt) {
  if (dt.mTimezone.mTZID.empty()) return OnsetBeforeLocal(dt, true);
  CICalendarDateTime local(dt);
  local.mTimezone.mTZID.clear();
  return OnsetBeforeLocal(local, true);
}

const CICalendarDateTime& CICalendarVTimezoneElement::OnsetBeforeLocal(const CICalendarDateTime& local,
                                                                      bool mayExpand) {
  if (mRecurrences.IsEmpty() || mStart.CompareDateTime(local) > 0) return mStart;

  if (!mayExpand) return Latest(local);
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
    // Rules whose expansion cost much before, here or in another copy of the zone, go on from
    // where that expansion stood instead of doing it again.
    CostlyRules& costly = Costly();
    for (CICalendarRecurrence& rule : mRecurrences.GetRules()) {
      if (rule.HasCacheFor(mStart)) continue;
      if (const CICalendarRecurrence* kept = costly.Find(CostlyKey(rule, mStart))) rule = *kept;
    }
    const int64_t workBefore = WorkOf(mRecurrences, mStart);
    // The onsets from DTSTART up to the mark are there: only the years after it are added
    // (the rules go on from where they stopped as well), so a lookup in each later year
    // costs that year's onsets, not all of them again.
    mRecurrences.Expand(mStart, CICalendarPeriod(mExpandedUntil, until), mOnsets);
    const int64_t work = WorkOf(mRecurrences, mStart) - workBefore;
    if (reading != nullptr && work > 0) reading->Spend(work);
    // A rule that the element's shared allowance stopped would stop elsewhere beside other
    // rules: such an expansion is not kept.
    if (!mRecurrences.WasLimitedBySet()) {
      for (const CICalendarRecurrence& rule : mRecurrences.GetRules()) {
        if (!rule.HasCacheFor(mStart) || rule.GetCachedInstances().size() > CICalendarVTimezone::kCostlyRuleInstances)
          continue;
        const CICalendarRecurrence::Work spent = rule.GetSpentWork();
        if (kStepWeight * spent.mSteps + spent.mCandidates >= CICalendarVTimezone::kCostlyRuleWork)
          costly.Keep(CostlyKey(rule, mStart), rule);
      }
    }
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

// The zone's access to the record, which lives here beside the lookups that use it.
std::size_t CICalendarVTimezone::GetCostlyRuleCount() { return Costly().mEntries.size(); }

void CICalendarVTimezone::ForgetCostlyRules() {
  CostlyRules& record = Costly();
  record.mEntries.clear();
  record.mOrder.clear();
  record.mKeyBytes = 0;
}

}  // namespace iCal
