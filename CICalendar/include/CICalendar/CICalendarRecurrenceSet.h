// Everything that makes a component recur: its RRULE and EXRULE rules and its RDATE and EXDATE
// date-times and periods, expanded together into the sorted instances that fall inside a
// period (the start, plus rule instances and RDATEs, minus EXRULE instances and EXDATEs).
//
// Copies are deep and carry the rules' instance caches, but the rule and date lists are shared
// between a set and its copies (and with an instance's master, CICalendarComponentRecur) while
// none of them changes its list or expands its rules: the many overriding instances of a
// master with many RDATEs or RRULEs hold one list between them. A shared list never changes;
// a set that changes it (Add*, Expand for the rules) takes a copy of its own first.
//
// References: a changeable one (GetRules(), GetDates() and the others on a non-const set) ends
// the sharing of its list for good. The list is then this set's alone for the set's life:
// copies of the set and sets that take it through Share* get copies of it, and an assignment
// to the set replaces its elements in place, so the reference keeps showing this set's list
// and no change through it reaches another set. A reading reference (the const forms) shows
// the list until this set next changes (an Add*, a changeable accessor, Expand, an assignment),
// like a reference into a standard container. Fill a set through Add* to keep it shareable.
//
// The rules of one set expand within one allowance together (ExpansionLimits, as for one rule),
// so a component with many rules costs no more than one with a single rule at its limits.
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
  // Copies first and then swaps: a failed copy leaves the set as it was.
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

  // Appends one element, keeping the list shareable (a shared list is copied first).
  void AddRule(const CICalendarRecurrence& rule) { mRules.Change().push_back(rule); }
  void AddExrule(const CICalendarRecurrence& rule) { mExrules.Change().push_back(rule); }
  void AddDate(const CICalendarDateTime& date) { mDates.Change().push_back(date); }
  void AddExdate(const CICalendarDateTime& date) { mExdates.Change().push_back(date); }

  // The lists. The changeable forms end the sharing of their list (see above).
  RuleList& GetRules() { return mRules.HandOut(); }
  const RuleList& GetRules() const { return mRules.Read(); }
  RuleList& GetExrules() { return mExrules.HandOut(); }
  const RuleList& GetExrules() const { return mExrules.Read(); }
  DateTimeList& GetDates() { return mDates.HandOut(); }
  const DateTimeList& GetDates() const { return mDates.Read(); }
  DateTimeList& GetExdates() { return mExdates.HandOut(); }
  const DateTimeList& GetExdates() const { return mExdates.Read(); }
  PeriodList& GetPeriods() { return mPeriods; }
  const PeriodList& GetPeriods() const { return mPeriods; }
  PeriodList& GetExperiods() { return mExperiods; }
  const PeriodList& GetExperiods() const { return mExperiods; }

  // A list as it stands, to be held by another set (null when empty): the list itself while
  // it is shareable, else a copy. It stays as it is: a set that changes its list, or expands
  // its rules, later takes a copy first.
  using SharedDates = std::shared_ptr<const DateTimeList>;
  using SharedRules = std::shared_ptr<const RuleList>;
  SharedDates ShareDates() const { return mDates.Share(); }
  SharedDates ShareExdates() const { return mExdates.Share(); }
  SharedRules ShareRules() const { return mRules.Share(); }
  SharedRules ShareExrules() const { return mExrules.Share(); }
  // Appends the elements of a shared list: an empty, shareable list of this set takes the
  // shared one itself.
  void AddSharedDates(const SharedDates& dates) { mDates.AddShared(dates); }
  void AddSharedExdates(const SharedDates& dates) { mExdates.AddShared(dates); }
  void AddSharedRules(const SharedRules& rules) { mRules.AddShared(rules); }
  void AddSharedExrules(const SharedRules& rules) { mExrules.AddShared(rules); }

  // The allowance that all rules of the set share in one expansion; the defaults are a single
  // rule's. Tests lower it.
  const CICalendarRecurrence::ExpansionLimits& GetExpansionLimits() const { return mLimits; }
  void SetExpansionLimits(const CICalendarRecurrence::ExpansionLimits& limits) { mLimits = limits; }
  // True when, in the last Expand, a rule stopped at what the set's allowance left it rather
  // than at its own limits.
  bool WasLimitedBySet() const { return mLimitedBySet; }

 private:
  // One rule or date list: shared with other sets while it is shareable, null while empty
  // and shareable; once a changeable reference was handed out, this set's own for good.
  template <typename List>
  class Holder {
   public:
    Holder() = default;
    // A shareable list is shared; one handed out is copied.
    Holder(const Holder& other) : mList(other.mHandedOut ? Copy(other.mList) : other.mList) {}
    Holder& operator=(const Holder&) = delete;
    ~Holder() = default;

    const List& Read() const;
    // The list, this set's own (a shared list copied first); it stays shareable.
    List& Change();
    // As Change, and never shared again.
    List& HandOut();
    std::shared_ptr<const List> Share() const { return mHandedOut ? Copy(mList) : mList; }
    void AddShared(const std::shared_ptr<const List>& shared);
    bool Empty() const { return !mList || mList->empty(); }

    // Assignment in two steps: Prepare makes every allocation, Commit cannot fail. A list
    // handed out keeps its place and takes the other's elements.
    struct Prepared {
      std::shared_ptr<List> list;
    };
    Prepared Prepare(const Holder& other) const;
    void Commit(Prepared& prepared) noexcept;

   private:
    static std::shared_ptr<List> Copy(const std::shared_ptr<List>& list) {
      return list ? std::make_shared<List>(*list) : nullptr;
    }

    std::shared_ptr<List> mList;
    bool mHandedOut = false;
  };

  Holder<RuleList> mRules;
  Holder<RuleList> mExrules;
  Holder<DateTimeList> mDates;
  Holder<DateTimeList> mExdates;
  PeriodList mPeriods;
  PeriodList mExperiods;
  CICalendarRecurrence::ExpansionLimits mLimits;
  bool mLimitedBySet = false;
};

}  // namespace iCal

#endif
