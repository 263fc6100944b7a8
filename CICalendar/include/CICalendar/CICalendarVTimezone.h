// A VTIMEZONE component: a TZID and its STANDARD and DAYLIGHT elements, each giving the
// offset from UTC in force from its onsets on. FindElement answers which element is in force
// at a local date-time; the process-wide time-zone store turns that into the offset behind
// CICalendarDateTime::GetPosixTime.
//
// What bounds a zone's work and memory. The bounds hold for lookups through the zone
// (FindElement, and every conversion of a date-time that uses it), which is the only way to
// an element's onsets; they bound each zone, not a calendar nor the process:
// - each zone, by its own text, over its whole life (in the store, or in a calendar, and its
//   copies after it): its lookups do at most kZoneBaseWork plus kZoneWorkPerByte for each
//   byte of its elements' rules and dates. Every step of an element's rules counts, weighed
//   by the BYxxx lists it scans, every candidate, every rule asked for a later span and every
//   onset taken; an expansion begun is held to what is left. Expanding again what freed
//   caches held counts again. Once it is spent, lookups answer from the onsets cached as
//   they stand. The base is the zone's whatever its size: a calendar of many small zones
//   with costly rules, whose date-times are converted after it was read, can make each of
//   them spend it, in the order of a minute of work for each megabyte of such zones;
// - the onsets and rule instances that one zone caches together stay within 200,000, and
//   each element's rules share one allowance of steps, candidates and instances;
// - a lookup among onsets already computed costs a search, in the element's onsets and in
//   each rule's cache;
// - while a calendar is read (ReadingBudget, open during CICalendar::Parse): the reading's
//   lookups do work only in proportion to its text, so that a zone another calendar stored
//   under the same TZID costs a reader what the reader's own text allows. Lookups made after
//   the reading (a caller converting date-times or expanding recurrences) are held by each
//   zone's own allowance only;
// - the process: the caches of all zones together stay near the process-wide onset limit, by
//   freeing the caches of the zones looked up least recently. This bounds the memory of the
//   caches, not the work: what was freed is expanded again when next asked for.
// Reading a calendar whose components are kept as their written text does no lookup at all.
//
// Not synchronised, and lookups change state: the elements' onset caches, the zone's spent
// work, the process-wide count of cached onsets, the caches of other zones that a lookup
// frees to stay within the process-wide limit and the zone-work budget of the calendar being
// read. Zones are used from one thread at a time, lookups included.
#ifndef CICALENDAR_CICALENDARVTIMEZONE_H
#define CICALENDAR_CICALENDARVTIMEZONE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CICalendar/CICalendarComponent.h"

namespace iCal {

class CICalendarDateTime;
class CICalendarVTimezoneElement;

class CICalendarVTimezone : public CICalendarComponent {
 public:
  // A new, empty VTIMEZONE owned by the caller.
  static std::unique_ptr<CICalendarComponent> Create(uint32_t calendarRef);

  explicit CICalendarVTimezone(uint32_t calendarRef);
  ~CICalendarVTimezone() override;

  // TZID from the TZID property (kept when there is none), then the elements in order of
  // their DTSTART, then the common part.
  void FinishParse() override;
  std::unique_ptr<CICalendarComponent> Clone() const override;
  CICalendarComponentKind GetKind() const override { return eComponentVTimezone; }
  const std::string& GetBeginLine() const override;
  const std::string& GetEndLine() const override;
  std::string GetMimeName() const override { return std::string(); }
  // Adopts a STANDARD or DAYLIGHT element; refuses every other kind (left with the caller).
  bool AddEmbeddedComponent(std::unique_ptr<CICalendarComponent>& component) override;
  // The TZID: a VTIMEZONE is filed under it.
  const std::string& GetDBKey() const override { return mTZID; }

  const std::string& GetTZID() const { return mTZID; }

  // The element in force at the local date-time dt (its TZID is ignored), or null when no
  // element begins before it. A STANDARD and a DAYLIGHT whose latest onsets coincide give
  // the STANDARD. Updates the elements' onset caches, and those of other zones when the
  // process-wide limit asks for room.
  CICalendarVTimezoneElement* FindElement(const CICalendarDateTime& dt);

  // Empties the onset and rule caches of every element.
  void ReleaseCaches();

  // How many lookups (FindElement) and element expansions (an element's rules expanded to a
  // later end) all zones of the process have made: a reader that only writes calendars back
  // needs none, and tests check that it makes none.
  static uint64_t GetLookupCount();
  static uint64_t GetExpansionCount();

  // The most onsets and rule instances that the elements of all zones alive in the process
  // may cache together. The time-zone store keeps its zones for the life of the process, and
  // one zone looked up in a late year caches thousands of onsets: a calendar that brings
  // many zones and uses them would otherwise make the service grow by gigabytes. Past the
  // limit, a lookup first frees the caches of the zones looked up least recently (they
  // expand again when next used); it may pass the limit by what its own zone needs. Tests
  // lower it.
  // REQUIRES: called while no other thread uses the library.
  static constexpr std::size_t kDefaultProcessOnsetLimit = 500000;
  static void SetProcessOnsetLimit(std::size_t onsets);
  static std::size_t GetProcessOnsetLimit();

  // The onset work (steps and candidates of the elements' rules) that lookups may do while a
  // calendar is read: a base that every real zone's needs fit in many times over, and more
  // with each byte of text read. The store's zone of a TZID is the first one any calendar of
  // the process defined, so without it a zone that one user's calendar brought would cost
  // every later user's reading whatever that user's own text is. It is asked before an
  // element expands: once it is spent, lookups answer from the onsets cached as they stand
  // (as past a zone's own budget), while an expansion begun before runs to its own limits.
  // Lookups outside any reading are not metered. One is open at a time per process (the
  // innermost counts); the library is used from one thread at a time.
  class ReadingBudget {
   public:
    static constexpr int64_t kBaseWork = 1000000;
    static constexpr int64_t kWorkPerByte = 200;
    ReadingBudget();
    ~ReadingBudget();
    ReadingBudget(const ReadingBudget&) = delete;
    ReadingBudget& operator=(const ReadingBudget&) = delete;
    // Bytes of calendar text read.
    void AddText(std::size_t bytes) { mAllowance += static_cast<int64_t>(bytes) * kWorkPerByte; }
    int64_t GetSpent() const { return mSpent; }
    int64_t GetLeft() const { return mAllowance > mSpent ? mAllowance - mSpent : 0; }
    // The budget open now, or null.
    static ReadingBudget* Current();
    void Spend(int64_t work) { mSpent += work; }

   private:
    int64_t mAllowance = kBaseWork;
    int64_t mSpent = 0;
    ReadingBudget* mOuter;
  };

  // The work that the lookups of one zone may do over its whole life (see above): a base in
  // which a real zone's expansion up to the present fits thousands of times over, so that
  // the process-wide limit may free its caches again and again (each time costing whoever
  // filled the caches far more than the zone's expansion), and more with each byte of its
  // rules and dates. A copy goes on from what the original spent.
  static constexpr int64_t kZoneBaseWork = 10000000;
  static constexpr int64_t kZoneWorkPerByte = 20;
  int64_t GetWorkSpent() const { return mWorkSpent; }

 protected:
  CICalendarVTimezone(const CICalendarVTimezone& other);

  std::string mTZID;

 private:
  // Moves this zone to the head of the process-wide list of zones by recent use.
  void MarkUsed();
  void Unlink();
  // Frees the caches of other zones, least recently used first, until the process-wide total
  // is below the limit or no other zone holds any.
  void MakeRoom();

  // Neighbours in that list; a copy is not in it until it is looked up.
  CICalendarVTimezone* mNewer = nullptr;
  CICalendarVTimezone* mOlder = nullptr;
  bool mListed = false;
  int64_t mWorkSpent = 0;
};

}  // namespace iCal

#endif
