// The VJOURNAL component: a recurring component with no members of its own; it refuses
// every embedded component. Not synchronised; see CICalendarComponentRecur.
#ifndef CICALENDAR_CICALENDARVJOURNAL_H
#define CICALENDAR_CICALENDARVJOURNAL_H

#include <cstdint>
#include <memory>
#include <string>

#include "CICalendar/CICalendarComponentRecur.h"

namespace iCal {

class CICalendarVJournal : public CICalendarComponentRecur {
 public:
  // The factory the calendar's parser registers for "BEGIN:VJOURNAL".
  static std::unique_ptr<CICalendarComponent> Create(uint32_t calendarRef);

  explicit CICalendarVJournal(uint32_t calendarRef);
  CICalendarVJournal(const CICalendarVJournal& other);
  ~CICalendarVJournal() override;

  std::unique_ptr<CICalendarComponent> Clone() const override;
  CICalendarComponentKind GetKind() const override { return eComponentVJournal; }
  const std::string& GetBeginLine() const override;
  const std::string& GetEndLine() const override;
  std::string GetMimeName() const override { return "vjournal"; }
};

}  // namespace iCal

#endif
