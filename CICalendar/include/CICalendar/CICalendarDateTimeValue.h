// A DATE or DATE-TIME value: one date-time. Its type is DATE when the date-time is
// date-only, else DATE-TIME. A text that is not exactly a date or a date-time in the
// standard form (8 digits, or 8 digits, "T", 6 digits and an optional "Z") keeps the
// date-time the reader makes of it, for comparisons and lookups, but is written back as it
// was read until another date-time is set: written from the fields it would reach other
// readers as a different time, or as no date at all.
// A plain value owned by one property or multi-value; not synchronised.
#ifndef CICALENDAR_CICALENDARDATETIMEVALUE_H
#define CICALENDAR_CICALENDARDATETIMEVALUE_H

#include <iosfwd>
#include <memory>
#include <string>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarUnreadText.h"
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
  // Whether Generate may write the text of the last Parse instead of the date-time.
  bool KeepsUnreadText() const { return mUnread.IsKept(); }
  // Whether Generate writes the text of the last Parse: one is kept and the date-time still
  // writes what it wrote then. Its property then keeps its parameters as read.
  bool WritesUnreadText() const;

 private:
  CICalendarDateTime mValue;
  CICalendarUnreadText mUnread;
};

}  // namespace iCal

#endif
