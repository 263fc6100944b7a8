#include "CICalendar/CICalendarTimezone.h"

#include <utility>

namespace iCal {

CICalendarTimezone::CICalendarTimezone(bool utc, std::string tzid) : mUTC(utc), mTZID(std::move(tzid)) {}

bool CICalendarTimezone::operator==(const CICalendarTimezone& other) const {
  if (IsFloating() || other.IsFloating()) return true;
  if (mUTC || other.mUTC) return mUTC == other.mUTC;
  return mTZID == other.mTZID;
}

}  // namespace iCal
