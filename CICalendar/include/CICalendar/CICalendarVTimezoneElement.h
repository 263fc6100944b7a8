// The elements of a VTIMEZONE: STANDARD and DAYLIGHT. Each holds its first onset (DTSTART,
// a local time), the offset it puts in force (TZOFFSETTO), its name (TZNAME) and its RRULE
// and RDATE, and finds, for its zone, its latest onset before a local date-time. The onsets
// are expanded lazily, up to 1 January after the latest year asked for, and kept in a cache
// that grows from where it ended.
//
// DTSTART, RDATE values and onsets are used as local times without TZID, so a lookup never
// needs another time-zone lookup. TZOFFSETFROM, COMMENT and every other property stay in the
// component and are written back unchanged.
//
// The elements derive from CICalendarVTimezone, a class tree that callers rely on; their own
// TZID stays empty and they take the zone's part of the component interface.
//
// Onsets are looked up only through the zone (CICalendarVTimezone::FindElement), which holds
// every element's expansions to the zone's allowance of work and of cached onsets: an element
// asked on its own would be held by nothing but its rules' limits.
//
// Not synchronised: a lookup through the zone updates the cache; one element from one thread
// at a time.
#ifndef CICALENDAR_CICALENDARVTIMEZONEELEMENT_H
#define CICALENDAR_CICALENDARVTIMEZONEELEMENT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarRecurrenceSet.h"
#include "CICalendar/CICalendarVTimezone.h"

namespace iCal {

class CICalendarVTimezoneElement : public CICalendarVTimezone {
 public:
  ~CICalendarVTimezoneElement() override;

  // DTSTART (its TZID dropped), TZOFFSETTO (a UTC-OFFSET value, in seconds), TZNAME, RRULE
  // and RDATE (their TZIDs dropped); a missing property keeps the field as it was. Then the
  // common part. TZOFFSETFROM is not read.
  void FinishParse() override;

  // The first element's DTSTART is earlier than the second's.
  static bool OnsetLess(const CICalendarVTimezoneElement& a, const CICalendarVTimezoneElement& b);

  const CICalendarDateTime& GetStart() const { return mStart; }
  int32_t GetTZOffsetTo() const { return mTZOffsetTo; }
  const std::string& GetTZName() const { return mTZName; }
  const CICalendarRecurrenceSet& GetRecurrenceSet() const { return mRecurrences; }
  // The end up to which the onset cache was expanded, and the cached onsets (ascending).
  const CICalendarDateTime& GetExpandedUntil() const { return mExpandedUntil; }
  const std::vector<CICalendarDateTime>& GetOnsets() const { return mOnsets; }
  // The onsets and rule instances this element caches, and those cached by all elements
  // alive in the process.
  std::size_t GetCachedCount() const;
  static std::size_t GetCachedOnsetTotal();
  // Empties the onset cache and the rules' instance caches; the next lookup expands again.
  void ReleaseCaches();
  // About the bytes of the rules and dates that FinishParse read.
  std::size_t GetTextWeight() const { return mTextWeight; }

 protected:
  explicit CICalendarVTimezoneElement(uint32_t calendarRef);
  // Copies the fields and the recurrence set; the onset cache starts empty at DTSTART.
  CICalendarVTimezoneElement(const CICalendarVTimezoneElement& other);

 private:
  friend class CICalendarVTimezone;
  // The latest onset strictly before local (a date-time without TZID), or DTSTART when there
  // is none or the element does not recur; the result lives until the next lookup on this
  // element. Extends the onsets up to 1 January after local's year when the cache ends
  // earlier. An expansion does at most workLeft work (steps weighed by the
  // lists they scan, candidates, and the rules asked and onsets taken) and adds at most
  // roomLeft instances to the rules' caches; its work is added to workDone. With no work or
  // room left the cache is used as it stands.
  const CICalendarDateTime& OnsetBeforeLocal(const CICalendarDateTime& local, int64_t workLeft,
                                             std::size_t roomLeft, int64_t& workDone);
  // The latest cached onset strictly before local, or DTSTART when there is none.
  const CICalendarDateTime& Latest(const CICalendarDateTime& local) const;
  // Brings the process-wide total in step with what this element caches now.
  void Recount();

  CICalendarDateTime mStart;
  int32_t mTZOffsetTo = 0;
  std::string mTZName;
  CICalendarRecurrenceSet mRecurrences;
  CICalendarDateTime mExpandedUntil;
  std::vector<CICalendarDateTime> mOnsets;
  std::size_t mCharged = 0;  // this element's part of the process-wide total
  std::size_t mTextWeight = 0;  // the bytes of its rules and dates, for its zone's allowance
};

class CICalendarVTimezoneStandard : public CICalendarVTimezoneElement {
 public:
  static std::unique_ptr<CICalendarComponent> Create(uint32_t calendarRef);
  explicit CICalendarVTimezoneStandard(uint32_t calendarRef) : CICalendarVTimezoneElement(calendarRef) {}
  ~CICalendarVTimezoneStandard() override;

  std::unique_ptr<CICalendarComponent> Clone() const override;
  CICalendarComponentKind GetKind() const override { return eComponentStandard; }
  const std::string& GetBeginLine() const override;
  const std::string& GetEndLine() const override;

 protected:
  CICalendarVTimezoneStandard(const CICalendarVTimezoneStandard& other) = default;
};

class CICalendarVTimezoneDaylight : public CICalendarVTimezoneElement {
 public:
  static std::unique_ptr<CICalendarComponent> Create(uint32_t calendarRef);
  explicit CICalendarVTimezoneDaylight(uint32_t calendarRef) : CICalendarVTimezoneElement(calendarRef) {}
  ~CICalendarVTimezoneDaylight() override;

  std::unique_ptr<CICalendarComponent> Clone() const override;
  CICalendarComponentKind GetKind() const override { return eComponentDaylight; }
  const std::string& GetBeginLine() const override;
  const std::string& GetEndLine() const override;

 protected:
  CICalendarVTimezoneDaylight(const CICalendarVTimezoneDaylight& other) = default;
};

}  // namespace iCal

#endif
