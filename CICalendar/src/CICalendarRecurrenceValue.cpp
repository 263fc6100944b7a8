#include "CICalendar/CICalendarRecurrenceValue.h"

namespace iCal {

namespace {

std::unique_ptr<CICalendarValue> CreateRecurrenceValue() {
  return std::make_unique<CICalendarRecurrenceValue>();
}

}  // namespace

std::unique_ptr<CICalendarValue> CICalendarRecurrenceValue::Clone() const {
  return std::make_unique<CICalendarRecurrenceValue>(*this);
}

void CICalendarRecurrenceValue::Register() {
  CICalendarValue::RegisterCreator(eValueRecur, CreateRecurrenceValue);
}

}  // namespace iCal
