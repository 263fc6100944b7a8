// The VEVENT component: a recurring component with a STATUS, adopting VALARM children.
// Not synchronised; see CICalendarComponentRecur.
#ifndef CICALENDAR_CICALENDARVEVENT_H
#define CICALENDAR_CICALENDARVEVENT_H

#include <cstdint>
#include <memory>
#include <string>

#include "CICalendar/CICalendarComponentRecur.h"

namespace iCal {

enum CICalendarVEventStatus : int32_t {
  eVEventStatusNone = 0,
  eVEventStatusConfirmed = 1,
  eVEventStatusTentative = 2,
  eVEventStatusCancelled = 3
};

class CICalendarVEvent : public CICalendarComponentRecur {
 public:
  // The factory the calendar's parser registers for "BEGIN:VEVENT".
  static std::unique_ptr<CICalendarComponent> Create(uint32_t calendarRef);

  explicit CICalendarVEvent(uint32_t calendarRef);
  CICalendarVEvent(const CICalendarVEvent& other);
  ~CICalendarVEvent() override;

  // The recurring timing, then STATUS ("TENTATIVE", "CONFIRMED", "CANCELLED", exactly).
  void FinishParse() override;
  std::unique_ptr<CICalendarComponent> Clone() const override;
  CICalendarComponentKind GetKind() const override { return eComponentVEvent; }
  const std::string& GetBeginLine() const override;
  const std::string& GetEndLine() const override;
  std::string GetMimeName() const override { return "vevent"; }
  // Adopts a VALARM; refuses every other kind.
  bool AddEmbeddedComponent(std::unique_ptr<CICalendarComponent>& component) override;

  // A CICalendarVEventStatus number.
  virtual int32_t GetStatus() const { return Loaded(mStatus, "STATUS"); }

 private:
  int32_t mStatus = eVEventStatusNone;
};

}  // namespace iCal

#endif
