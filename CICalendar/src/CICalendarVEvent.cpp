/*
 * An event is a recurring component that also reads its STATUS once parsing ends and takes only
 * alarms as embedded components. Copying keeps the status alongside what the recurring base
 * copies.
 */
#include "CICalendar/CICalendarVEvent.h"

namespace iCal {

std::unique_ptr<CICalendarComponent> CICalendarVEvent::Create(uint32_t calendarRef) {
  return std::make_unique<CICalendarVEvent>(calendarRef);
}

CICalendarVEvent::CICalendarVEvent(uint32_t calendarRef) : CICalendarComponentRecur(calendarRef) {}

CICalendarVEvent::CICalendarVEvent(const CICalendarVEvent& other)
    : CICalendarComponentRecur(other), mStatus(other.mStatus) {}

CICalendarVEvent::~CICalendarVEvent() = default;

void CICalendarVEvent::FinishParse() {
  CICalendarComponentRecur::FinishParse();
  std::string status;
  // A STATUS other than the three listed, or none, leaves the status as it was.
  if (GetPropertyValue("STATUS", status)) {
    if (status == "TENTATIVE")
      mStatus = eVEventStatusTentative;
    else if (status == "CONFIRMED")
      mStatus = eVEventStatusConfirmed;
    else if (status == "CANCELLED")
      mStatus = eVEventStatusCancelled;
  }
}

std::unique_ptr<CICalendarComponent> CICalendarVEvent::Clone() const {
  return std::make_unique<CICalendarVEvent>(*this);
}

const std::string& CICalendarVEvent::GetBeginLine() const { return GetComponentBeginLine(eComponentVEvent); }
const std::string& CICalendarVEvent::GetEndLine() const { return GetComponentEndLine(eComponentVEvent); }

// Takes the component only when it is an alarm; it is moved out on success and left with the
// caller on refusal, null included.
bool CICalendarVEvent::AddEmbeddedComponent(std::unique_ptr<CICalendarComponent>& component) {
  if (!component || component->GetKind() != eComponentVAlarm) return false;
  AdoptEmbeddedComponent(std::move(component));
  return true;
}

}  // namespace iCal
