// A comma-separated list of values of one element type (CATEGORIES, RESOURCES, FREEBUSY,
// EXDATE, RDATE). Owns its elements; copies clone them. Not synchronised.
#ifndef CICALENDAR_CICALENDARMULTIVALUE_H
#define CICALENDAR_CICALENDARMULTIVALUE_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "CICalendar/CICalendarValue.h"

namespace iCal {

class CICalendarMultiValue : public CICalendarValue {
 public:
  explicit CICalendarMultiValue(CICalendarValueType elementType) : mType(elementType) {}
  CICalendarMultiValue(const CICalendarMultiValue& other);
  CICalendarMultiValue& operator=(const CICalendarMultiValue& other);

  std::unique_ptr<CICalendarValue> Clone() const override;
  // The element type.
  CICalendarValueType GetValueType() const override { return mType; }
  // Splits at every comma (a backslash does not protect one) and appends one element per
  // piece; an empty text gives one element parsed from empty text.
  void Parse(const std::string& text) override;
  void Generate(std::ostream& os) const override;

  const std::vector<std::unique_ptr<CICalendarValue>>& GetValues() const { return mValues; }
  // REQUIRES: value is non-null; the list takes ownership.
  void AddValue(std::unique_ptr<CICalendarValue> value) { mValues.push_back(std::move(value)); }
  void Clear() { mValues.clear(); }

 private:
  CICalendarValueType mType;
  std::vector<std::unique_ptr<CICalendarValue>> mValues;
};

}  // namespace iCal

#endif
