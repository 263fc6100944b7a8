/*
 * Renders any value as text by having it generate into a text stream. Also maps a value type to a
 * freshly made value object of the matching class. DATE and DATE-TIME share one class, and any
 * type without a class of its own gets a dummy value that is given its type.
 */
#include "CICalendar/CICalendarValue.h"

#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarDummyValue.h"
#include "CICalendar/CICalendarDurationValue.h"
#include "CICalendar/CICalendarIntegerValue.h"
#include "CICalendar/CICalendarPeriodValue.h"
#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendar/CICalendarRecurrenceValue.h"
#include "CICalendar/CICalendarTextSink.h"
#include "CICalendar/CICalendarUTCOffsetValue.h"

namespace iCal {

std::string CICalendarValue::GetText() const {
  CICalendarTextStream os;
  // GetText goes through Generate, so the returned text is what the value writes when it is
  // generated.
  Generate(os);
  return os.TakeText();
}

std::unique_ptr<CICalendarValue> CICalendarValue::Create(CICalendarValueType type) {
  switch (type) {
    case eValueCalAddress: return std::make_unique<CICalendarCalAddressValue>();
    case eValueDate:
    case eValueDateTime: return std::make_unique<CICalendarDateTimeValue>();
    case eValueDuration: return std::make_unique<CICalendarDurationValue>();
    case eValueInteger: return std::make_unique<CICalendarIntegerValue>();
    case eValuePeriod: return std::make_unique<CICalendarPeriodValue>();
    case eValueText: return std::make_unique<CICalendarTextValue>();
    case eValueURI: return std::make_unique<CICalendarURIValue>();
    case eValueUTCOffset: return std::make_unique<CICalendarUTCOffsetValue>();
    case eValueRecur: return std::make_unique<CICalendarRecurrenceValue>();
    default: return std::make_unique<CICalendarDummyValue>(type);
  }
}

}  // namespace iCal
