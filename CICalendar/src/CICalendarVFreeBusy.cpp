#include "CICalendar/CICalendarVFreeBusy.h"

#include "CICalendarComponentTiming.h"

namespace iCal {

std::unique_ptr<CICalendarComponent> CICalendarVFreeBusy::Create(uint32_t calendarRef) {
  return std::make_unique<CICalendarVFreeBusy>(calendarRef);
}

CICalendarVFreeBusy::CICalendarVFreeBusy(uint32_t calendarRef) : CICalendarComponent(calendarRef) {}

CICalendarVFreeBusy::CICalendarVFreeBusy(const CICalendarVFreeBusy& other)
    : CICalendarComponent(other),
      mStart(other.mStart),
      mHasStart(other.mHasStart),
      mEnd(other.mEnd),
      mHasEnd(other.mHasEnd),
      mEndFromDuration(other.mEndFromDuration) {}

CICalendarVFreeBusy::~CICalendarVFreeBusy() = default;

void CICalendarVFreeBusy::FinishParse() {
  CICalendarComponent::FinishParse();
  mHasStart = GetPropertyValue("DTSTART", mStart);
  timing::ReadEnd(*this, mStart, mEnd, mHasEnd, mEndFromDuration);
  FixTiming();
}

void CICalendarVFreeBusy::FixTiming() {
  RequireNotKept("timing");
  // Unlike the recurring kinds, an end equal to the start is moved as well.
  if (!mHasStart || mEnd.CompareDateTime(mStart) > 0) return;
  timing::MoveEndToDayAfter(mStart, mEnd, mEndFromDuration);
}

std::unique_ptr<CICalendarComponent> CICalendarVFreeBusy::Clone() const {
  return std::make_unique<CICalendarVFreeBusy>(*this);
}

const std::string& CICalendarVFreeBusy::GetBeginLine() const {
  return GetComponentBeginLine(eComponentVFreeBusy);
}
const std::string& CICalendarVFreeBusy::GetEndLine() const {
  return GetComponentEndLine(eComponentVFreeBusy);
}

}  // namespace iCal
