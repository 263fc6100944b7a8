// A RECUR value (the value of RRULE and EXRULE): one recurrence rule, read and written in the
// rule's own text form. Components copy the rule out of it into their recurrence sets.
// A plain value owned by one property; not synchronised.
#ifndef CICALENDAR_CICALENDARRECURRENCEVALUE_H
#define CICALENDAR_CICALENDARRECURRENCEVALUE_H

#include <iosfwd>
#include <memory>
#include <string>

#include "CICalendar/CICalendarRecurrence.h"
#include "CICalendar/CICalendarValue.h"

namespace iCal {

class CICalendarRecurrenceValue : public CICalendarValue {
 public:
  CICalendarRecurrenceValue() = default;
  explicit CICalendarRecurrenceValue(const CICalendarRecurrence& value) : mValue(value) {}
  // A copy of the rule, its instance cache included.
  std::unique_ptr<CICalendarValue> Clone() const override;
  CICalendarValueType GetValueType() const override { return eValueRecur; }
  void Parse(const std::string& text) override { mValue.Parse(text); }
  void Generate(std::ostream& os) const override { mValue.Generate(os); }

  const CICalendarRecurrence& GetValue() const { return mValue; }
  CICalendarRecurrence& GetValue() { return mValue; }
  void SetValue(const CICalendarRecurrence& value) { mValue = value; }

 private:
  CICalendarRecurrence mValue;
};

}  // namespace iCal

#endif
