/*
 * Implements the to-do component on top of the recurring-component base. Create and Clone make
 * owned instances, and the copy constructor carries over every to-do field besides the base's.
 * FinishParse loads the due time, priority, status, percent complete and completion time from the
 * stored properties after the base has finished its own fields. AddEmbeddedComponent admits only
 * alarms.
 */
#include "CICalendar/CICalendarVToDo.h"

namespace iCal {

std::unique_ptr<CICalendarComponent> CICalendarVToDo::Create(uint32_t calendarRef) {
  return std::make_unique<CICalendarVToDo>(calendarRef);
}

CICalendarVToDo::CICalendarVToDo(uint32_t calendarRef) : CICalendarComponentRecur(calendarRef) {}

CICalendarVToDo::CICalendarVToDo(const CICalendarVToDo& other)
    : CICalendarComponentRecur(other),
      mPriority(other.mPriority),
      mStatus(other.mStatus),
      mPercentComplete(other.mPercentComplete),
      mCompleted(other.mCompleted),
      mHasCompleted(other.mHasCompleted) {}

CICalendarVToDo::~CICalendarVToDo() = default;

void CICalendarVToDo::FinishParse() {
  CICalendarComponentRecur::FinishParse();

  // The due date-time lives in the end member; it is read after the end correction above
  // and is deliberately not corrected when it lies before the start.
  if (GetPropertyValue("DUE", mEnd)) {
    mHasEnd = true;
  } else {
    CICalendarDuration duration;
    // With no DUE, the end is the start plus DURATION; for example, a 10:00 start with PT90M ends
    // at 11:30. With neither property, the to-do has no end.
    if (GetPropertyValue("DURATION", duration)) {
      mEnd = AddDuration(mStart, duration);
      mHasEnd = true;
    } else {
      mHasEnd = false;
    }
  }

  // The result of this call is not checked, unlike the DUE and COMPLETED reads.
  GetPropertyValue("PRIORITY", mPriority, eValueInteger);

  std::string status;
  if (GetPropertyValue("STATUS", status)) {
    // Status words are matched exactly and case-sensitively. Any other word, or no STATUS at all,
    // leaves mStatus as it was before parsing.
    if (status == "NEEDS-ACTION")
      mStatus = eVToDoStatusNeedsAction;
    else if (status == "COMPLETED")
      mStatus = eVToDoStatusCompleted;
    else if (status == "IN-PROCESS")
      mStatus = eVToDoStatusInProcess;
    else if (status == "CANCELLED")
      mStatus = eVToDoStatusCancelled;
  }

  GetPropertyValue("PERCENT-COMPLETE", mPercentComplete, eValueInteger);
  // mCompleted is only meaningful when mHasCompleted is true, since the flag records whether a
  // COMPLETED value was read.
  mHasCompleted = GetPropertyValue("COMPLETED", mCompleted);
}

std::unique_ptr<CICalendarComponent> CICalendarVToDo::Clone() const {
  return std::make_unique<CICalendarVToDo>(*this);
}

const std::string& CICalendarVToDo::GetBeginLine() const { return GetComponentBeginLine(eComponentVToDo); }
const std::string& CICalendarVToDo::GetEndLine() const { return GetComponentEndLine(eComponentVToDo); }

bool CICalendarVToDo::AddEmbeddedComponent(std::unique_ptr<CICalendarComponent>& component) {
  // Anything but an alarm, or an empty pointer, is refused with false and stays with the caller.
  // The test reader, for example, then discards it.
  if (!component || component->GetKind() != eComponentVAlarm) return false;
  AdoptEmbeddedComponent(std::move(component));
  return true;
}

}  // namespace iCal
