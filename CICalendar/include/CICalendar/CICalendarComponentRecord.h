// One change record: what a calendar remembers of a component at its first change (action
// 2, "changed", is the only action the library writes). A calendar keeps at most one per
// database key. A plain value; not synchronised.
#ifndef CICALENDAR_CICALENDARCOMPONENTRECORD_H
#define CICALENDAR_CICALENDARCOMPONENTRECORD_H

#include <cstdint>
#include <string>

namespace iCal {

class CICalendarComponent;

class CICalendarComponentRecord {
 public:
  static constexpr int32_t eActionChanged = 2;

  CICalendarComponentRecord() = default;
  // A record of the component's UID, sequence, RURL and ETAG as they are now.
  CICalendarComponentRecord(int32_t action, const CICalendarComponent& component);
  virtual ~CICalendarComponentRecord() = default;
  CICalendarComponentRecord(const CICalendarComponentRecord&) = default;
  CICalendarComponentRecord& operator=(const CICalendarComponentRecord&) = default;

  int32_t mAction = eActionChanged;
  std::string mUID;
  int32_t mSequence = 0;
  std::string mRURL;
  std::string mETAG;
};

}  // namespace iCal

#endif
