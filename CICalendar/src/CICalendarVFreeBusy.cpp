#include "CICalendar/CICalendarVFreeBusy.h"

#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarDuration.h"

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
  if (GetPropertyValue("DTEND", mEnd)) {
    mHasEnd = true;
    mEndFromDuration = false;
  } else {
    CICalendarDuration duration;
    if (GetPropertyValue("DURATION", duration)) {
      mEnd = CICalendarComponentRecur::AddDuration(mStart, duration);
      mEndFromDuration = true;
    } else {
      mEnd = mStart;
    }
  }
  FixTiming();
}

void CICalendarVFreeBusy::FixTiming() {
  // Unlike the recurring kinds, an end equal to the start is moved as well.
  if (!mHasStart || mEnd.CompareDateTime(mStart) > 0) return;
  mEnd = mStart;
  mEndFromDuration = false;
  mEnd.mDay += 1;
  mEnd.Normalise();
  if (mStart.mDateOnly) {
    mEndFromDuration = true;
    return;
  }
  mEnd.mHours = 0;
  mEnd.mMinutes = 0;
  mEnd.mSeconds = 0;
  mEnd.mPosixCached = false;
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
