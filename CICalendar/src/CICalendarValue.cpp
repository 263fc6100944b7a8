#include "CICalendar/CICalendarValue.h"

#include <map>
#include <sstream>

#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarDummyValue.h"
#include "CICalendar/CICalendarDurationValue.h"
#include "CICalendar/CICalendarIntegerValue.h"
#include "CICalendar/CICalendarPeriodValue.h"
#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendar/CICalendarUTCOffsetValue.h"

namespace iCal {

namespace {

// Built on first use, so that no static of another file has to be constructed first.
std::map<int32_t, CICalendarValue::Creator>& Creators() {
  static std::map<int32_t, CICalendarValue::Creator> creators;
  return creators;
}

}  // namespace

std::string CICalendarValue::GetText() const {
  std::ostringstream os;
  Generate(os);
  return os.str();
}

std::unique_ptr<CICalendarValue> CICalendarValue::Create(CICalendarValueType type) {
  const auto& creators = Creators();
  if (!creators.empty()) {
    const auto found = creators.find(type);
    if (found != creators.end()) return found->second();
  }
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
    case eValueRecur:  // until the recurrence value class registers itself (see the header)
    default: return std::make_unique<CICalendarDummyValue>(type);
  }
}

void CICalendarValue::RegisterCreator(CICalendarValueType type, Creator creator) {
  if (creator == nullptr)
    Creators().erase(type);
  else
    Creators()[type] = creator;
}

}  // namespace iCal
