/*
 * A journal is a recurring component with nothing of its own: creation, copying and its begin and
 * end lines come from the recurring base and its kind.
 */
#include "CICalendar/CICalendarVJournal.h"

namespace iCal {

std::unique_ptr<CICalendarComponent> CICalendarVJournal::Create(uint32_t calendarRef) {
  return std::make_unique<CICalendarVJournal>(calendarRef);
}

CICalendarVJournal::CICalendarVJournal(uint32_t calendarRef) : CICalendarComponentRecur(calendarRef) {}

// Nothing to copy beyond what the recurring base copies.
CICalendarVJournal::CICalendarVJournal(const CICalendarVJournal& other) : CICalendarComponentRecur(other) {}

CICalendarVJournal::~CICalendarVJournal() = default;

std::unique_ptr<CICalendarComponent> CICalendarVJournal::Clone() const {
  return std::make_unique<CICalendarVJournal>(*this);
}

const std::string& CICalendarVJournal::GetBeginLine() const {
  return GetComponentBeginLine(eComponentVJournal);
}
const std::string& CICalendarVJournal::GetEndLine() const { return GetComponentEndLine(eComponentVJournal); }

}  // namespace iCal
