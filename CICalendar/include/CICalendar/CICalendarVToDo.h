// The VTODO component: a recurring component whose end member holds the due date-time (from
// DUE or DURATION), with PRIORITY, STATUS, PERCENT-COMPLETE and COMPLETED; adopts VALARMs.
// Not synchronised; see CICalendarComponentRecur.
#ifndef CICALENDAR_CICALENDARVTODO_H
#define CICALENDAR_CICALENDARVTODO_H

#include <cstdint>
#include <memory>
#include <string>

#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarDateTime.h"

namespace iCal {

enum CICalendarVToDoStatus : int32_t {
  eVToDoStatusNone = 0,
  eVToDoStatusNeedsAction = 1,
  eVToDoStatusInProcess = 2,
  eVToDoStatusCompleted = 3,
  eVToDoStatusCancelled = 4
};

class CICalendarVToDo : public CICalendarComponentRecur {
 public:
  // The factory the calendar's parser registers for "BEGIN:VTODO".
  static std::unique_ptr<CICalendarComponent> Create(uint32_t calendarRef);

  explicit CICalendarVToDo(uint32_t calendarRef);
  CICalendarVToDo(const CICalendarVToDo& other);
  ~CICalendarVToDo() override;

  void FinishParse() override;
  std::unique_ptr<CICalendarComponent> Clone() const override;
  CICalendarComponentKind GetKind() const override { return eComponentVToDo; }
  const std::string& GetBeginLine() const override;
  const std::string& GetEndLine() const override;
  std::string GetMimeName() const override { return "vtodo"; }
  // Adopts a VALARM; refuses every other kind.
  bool AddEmbeddedComponent(std::unique_ptr<CICalendarComponent>& component) override;

  int32_t GetPriority() const { return Loaded(mPriority, "PRIORITY"); }
  // A CICalendarVToDoStatus number.
  int32_t GetStatus() const { return Loaded(mStatus, "STATUS"); }
  int32_t GetPercentComplete() const { return Loaded(mPercentComplete, "PERCENT-COMPLETE"); }
  const CICalendarDateTime& GetCompleted() const { return Loaded(mCompleted, "COMPLETED"); }
  bool HasCompleted() const { return Loaded(mHasCompleted, "COMPLETED"); }
  // The due date-time is the end member; HasEnd says whether DUE or DURATION was found.
  const CICalendarDateTime& GetDue() const { return Loaded(mEnd, "due date-time"); }

 private:
  int32_t mPriority = 0;
  int32_t mStatus = eVToDoStatusNone;
  int32_t mPercentComplete = 0;
  CICalendarDateTime mCompleted;
  bool mHasCompleted = false;
};

}  // namespace iCal

#endif
