// A value of a type without a class of its own (BINARY, BOOLEAN, FLOAT, TIME, the type of
// GEO, any unknown number, and RECUR until the recurrence class is registered): it keeps
// the raw text and writes it back unchanged, so such values survive a read and a write.
// A plain value owned by one property or multi-value; not synchronised.
#ifndef CICALENDAR_CICALENDARDUMMYVALUE_H
#define CICALENDAR_CICALENDARDUMMYVALUE_H

#include <iosfwd>
#include <memory>
#include <string>

#include "CICalendar/CICalendarValue.h"

namespace iCal {

class CICalendarDummyValue : public CICalendarValue {
 public:
  explicit CICalendarDummyValue(CICalendarValueType type) : mType(type) {}
  std::unique_ptr<CICalendarValue> Clone() const override;
  CICalendarValueType GetValueType() const override { return mType; }
  void Parse(const std::string& text) override { mValue = text; }
  void Generate(std::ostream& os) const override;

  const std::string& GetValue() const { return mValue; }

 private:
  CICalendarValueType mType;
  std::string mValue;
};

}  // namespace iCal

#endif
