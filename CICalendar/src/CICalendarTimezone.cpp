/*
 * Builds a timezone from a UTC flag and a zone identifier, moved in.
 */
#include "CICalendar/CICalendarTimezone.h"

#include <utility>

namespace iCal {

CICalendarTimezone::CICalendarTimezone(bool utc, std::string tzid) : mUTC(utc), mTZID(std::move(tzid)) {}

}  // namespace iCal
