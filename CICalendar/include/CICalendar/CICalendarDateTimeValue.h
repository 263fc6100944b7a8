// A DATE or DATE-TIME value: one date-time. Its type is DATE when the date-time is
// date-only, else DATE-TIME.
// A plain value owned by one property or multi-value; not synchronised.
#ifndef CICALENDAR_CICALENDARDATETIMEVALUE_H
#define CICALENDAR_CICALENDARDATETIMEVALUE_H

#include <iosfwd>
#include <memory>
#include <string>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarValue.h"

namespace iCal {

class CICalendarDateTimeValue : public CICalendarValue {
 public:
  CICalendarDateTimeValue() = default;
  explicit CICalendarDateTimeValue(const CICalendarDateTime& value) : mValue(value) {}
  std::unique_ptr<CICalendarValue> Clone() const override;
  CICalendarValueType GetValueType() const override;
  void Parse(const std::string& text) override;
  void Generate(std::ostream& os) const override;

  const CICalendarDateTime& GetValue() const { return mValue; }
  CICalendarDateTime& GetValue() { return mValue; }
  void SetValue(const CICalendarDateTime& value) { mValue = value; }

 private:
  CICalendarDateTime mValue;
};

}  // namespace iCal

#endif
