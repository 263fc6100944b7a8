// Everything that makes a component recur: its RRULE and EXRULE rules and its RDATE and EXDATE
// date-times and periods, expanded together into the sorted instances that fall inside a
// period (the start, plus rule instances and RDATEs, minus EXRULE instances and EXDATEs).
//
// Copies are deep and carry the rules' instance caches, but the rule and date lists are shared
// between a set and its copies (and with an instance's master, CICalendarComponentRecur) until
// one of them changes its list or expands its rules: the many overriding instances of a
// master with many RDATEs or RRULEs hold one list between them. The rules of one set expand
// within one allowance together (ExpansionLimits, as for one rule), so a component with many
// rules costs no more than one with a single rule at its limits.
//
// Not synchronised: Expand updates the rules' caches, and the shared date lists are counted
// without atomics beyond those of std::shared_ptr; use a set and its copies from one thread at
// a time.
#ifndef CICALENDAR_CICALENDARRECURRENCESET_H
#define CICALENDAR_CICALENDARRECURRENCESET_H

#include <memory>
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
  // Each rule expands within its own limits and within what the set's limits leave after the
  // rules before it (their cached work and instances for this start): past that it stops as at
  // its own limits, capped.
  void Expand(const CICalendarDateTime& start, const CICalendarPeriod& period, DateTimeList& out);

  // The lists. The changing forms first take a list of this set's own when it is shared, as
  // Expand does with the rules (their caches change).
  RuleList& GetRules() { return Own(mRules); }
  const RuleList& GetRules() const { return Read(mRules); }
  RuleList& GetExrules() { return Own(mExrules); }
  const RuleList& GetExrules() const { return Read(mExrules); }
  DateTimeList& GetDates() { return Own(mDates); }
  const DateTimeList& GetDates() const { return Read(mDates); }
  DateTimeList& GetExdates() { return Own(mExdates); }
  const DateTimeList& GetExdates() const { return Read(mExdates); }
  PeriodList& GetPeriods() { return mPeriods; }
  const PeriodList& GetPeriods() const { return mPeriods; }
  PeriodList& GetExperiods() { return mExperiods; }
  const PeriodList& GetExperiods() const { return mExperiods; }

  // A list as it stands, to be held by another set (null when empty). It stays as it is: a
  // set that changes its list, or expands its rules, later takes a copy first.
  using SharedDates = std::shared_ptr<const DateTimeList>;
  using SharedRules = std::shared_ptr<const RuleList>;
  SharedDates ShareDates() const { return mDates; }
  SharedDates ShareExdates() const { return mExdates; }
  SharedRules ShareRules() const { return mRules; }
  SharedRules ShareExrules() const { return mExrules; }
  // Appends the elements of a shared list: an empty list of this set takes the shared one
  // itself.
  void AddSharedDates(const SharedDates& dates) { AddShared(mDates, dates); }
  void AddSharedExdates(const SharedDates& dates) { AddShared(mExdates, dates); }
  void AddSharedRules(const SharedRules& rules) { AddShared(mRules, rules); }
  void AddSharedExrules(const SharedRules& rules) { AddShared(mExrules, rules); }

  // The allowance that all rules of the set share in one expansion; the defaults are a single
  // rule's. Tests lower it.
  const CICalendarRecurrence::ExpansionLimits& GetExpansionLimits() const { return mLimits; }
  void SetExpansionLimits(const CICalendarRecurrence::ExpansionLimits& limits) { mLimits = limits; }
  // True when, in the last Expand, a rule stopped at what the set's allowance left it rather
  // than at its own limits.
  bool WasLimitedBySet() const { return mLimitedBySet; }

 private:
  // A list that may be shared; null while empty.
  template <typename List>
  using Shared = std::shared_ptr<List>;
  template <typename List>
  static const List& Read(const Shared<List>& list);
  template <typename List>
  static List& Own(Shared<List>& list);
  template <typename List>
  static void AddShared(Shared<List>& list, const std::shared_ptr<const List>& shared);

  Shared<RuleList> mRules;
  Shared<RuleList> mExrules;
  Shared<DateTimeList> mDates;
  Shared<DateTimeList> mExdates;
  PeriodList mPeriods;
  PeriodList mExperiods;
  CICalendarRecurrence::ExpansionLimits mLimits;
  bool mLimitedBySet = false;
};

}  // namespace iCal

#endif
