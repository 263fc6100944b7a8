// A PERIOD value: one period, written as start "/" duration or end as it was given. A text
// whose start, duration or end the readers take only in part is kept and written back
// unchanged until another period is set.
// A plain value owned by one property or multi-value; not synchronised.
#ifndef CICALENDAR_CICALENDARPERIODVALUE_H
#define CICALENDAR_CICALENDARPERIODVALUE_H

#include <iosfwd>
#include <memory>
#include <string>

#include "CICalendar/CICalendarPeriod.h"
#include "CICalendar/CICalendarUnreadText.h"
#include "CICalendar/CICalendarValue.h"

namespace iCal {

class CICalendarPeriodValue : public CICalendarValue {
 public:
  CICalendarPeriodValue() = default;
  explicit CICalendarPeriodValue(const CICalendarPeriod& value) : mValue(value) {}
  std::unique_ptr<CICalendarValue> Clone() const override;
  CICalendarValueType GetValueType() const override;
  void Parse(const std::string& text) override;
  void Generate(std::ostream& os) const override;

  const CICalendarPeriod& GetValue() const { return mValue; }
  CICalendarPeriod& GetValue() { return mValue; }
  void SetValue(const CICalendarPeriod& value) { mValue = value; }

 private:
  CICalendarPeriod mValue;
  CICalendarUnreadText mUnread;
};

}  // namespace iCal

#endif
