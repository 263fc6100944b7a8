// The time-zone reference carried by every date-time: UTC, a VTIMEZONE named by its TZID,
// or neither (floating). It is only a name; resolving a TZID to an offset is the job of
// the process-wide time-zone lookup (see CICalendarDateTime::SetTimezoneOffsetLookup).
// A plain value; not synchronised, use one object from one thread at a time.
#ifndef CICALENDAR_CICALENDARTIMEZONE_H
#define CICALENDAR_CICALENDARTIMEZONE_H

#include <string>

namespace iCal {

class CICalendarTimezone {
 public:
  CICalendarTimezone() = default;
  explicit CICalendarTimezone(bool utc, std::string tzid = std::string());
  ~CICalendarTimezone() = default;
  CICalendarTimezone(const CICalendarTimezone&) = default;
  // The TZID first: a failed copy of it leaves the reference as it was.
  CICalendarTimezone& operator=(const CICalendarTimezone& other) {
    mTZID = other.mTZID;
    mUTC = other.mUTC;
    return *this;
  }
  CICalendarTimezone(CICalendarTimezone&&) noexcept = default;
  CICalendarTimezone& operator=(CICalendarTimezone&&) noexcept = default;

  // Floating: neither the UTC flag nor a TZID.
  bool IsFloating() const { return !mUTC && mTZID.empty(); }

  // Loose equality used by date-time comparison: a floating side matches anything; two UTC
  // sides match; a UTC side never matches a zoned one; otherwise the TZIDs are compared byte
  // for byte. Not an equivalence relation (floating matches both of two unequal zones).
  bool operator==(const CICalendarTimezone& other) const {
    if (IsFloating() || other.IsFloating()) return true;
    if (mUTC || other.mUTC) return mUTC == other.mUTC;
    return mTZID == other.mTZID;
  }
  bool operator!=(const CICalendarTimezone& other) const { return !(*this == other); }

  // When both are set the UTC flag decides and the TZID only makes the reference non-floating
  // (a "...Z" text on a property that also carries a TZID parameter).
  bool mUTC = false;
  std::string mTZID;
};

}  // namespace iCal

#endif
