// The VFREEBUSY component: keyed by its UID (no recurrence, no master), or, without a UID
// (or with an empty one), by a key of its own, so that it is kept and written as it was
// read; with a start and an end from DTSTART and DTEND or DURATION. FREEBUSY properties
// stay properties and are written back as parsed. Refuses every embedded component. Not
// synchronised.
#ifndef CICALENDAR_CICALENDARVFREEBUSY_H
#define CICALENDAR_CICALENDARVFREEBUSY_H

#include <cstdint>
#include <memory>
#include <string>

#include "CICalendar/CICalendarComponent.h"
#include "CICalendar/CICalendarDateTime.h"

namespace iCal {

class CICalendarVFreeBusy : public CICalendarComponent {
 public:
  // The factory the calendar's parser registers for "BEGIN:VFREEBUSY".
  static std::unique_ptr<CICalendarComponent> Create(uint32_t calendarRef);

  explicit CICalendarVFreeBusy(uint32_t calendarRef);
  CICalendarVFreeBusy(const CICalendarVFreeBusy& other);
  ~CICalendarVFreeBusy() override;

  void FinishParse() override;
  std::unique_ptr<CICalendarComponent> Clone() const override;
  CICalendarComponentKind GetKind() const override { return eComponentVFreeBusy; }
  const std::string& GetBeginLine() const override;
  const std::string& GetEndLine() const override;
  std::string GetMimeName() const override { return "vfreebusy"; }
  // The UID; without one, a key that no UID of the text gives (a control byte, "#" and the
  // number of the component in the order the components were made), so that components
  // without UID sort before the others, in reading order.
  const std::string& GetDBKey() const override;

  // Moves an end that is not later than the start to the beginning of the day after it.
  void FixTiming();

  const CICalendarDateTime& GetStart() const { return Loaded(mStart, "start"); }
  bool HasStart() const { return Loaded(mHasStart, "start"); }
  const CICalendarDateTime& GetEnd() const { return Loaded(mEnd, "end"); }
  bool HasEnd() const { return Loaded(mHasEnd, "end"); }
  bool IsEndFromDuration() const { return Loaded(mEndFromDuration, "end"); }

 private:
  CICalendarDateTime mStart;
  bool mHasStart = false;
  CICalendarDateTime mEnd;
  bool mHasEnd = false;
  bool mEndFromDuration = false;
  std::string mUnidentifiedKey;  // fits a text's own room: no allocation
};

}  // namespace iCal

#endif
