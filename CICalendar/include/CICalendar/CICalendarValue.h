// The abstract base of every property value, and the factory that makes an empty value of
// a given type. Each value class reads and writes its own text form (the text after the
// colon of a content line). Values are owned by exactly one property or multi-value.
//
// Not synchronised. The factory's process-wide table is built on first use; the library is
// used from one thread at a time.
#ifndef CICALENDAR_CICALENDARVALUE_H
#define CICALENDAR_CICALENDARVALUE_H

#include <iosfwd>
#include <memory>
#include <string>

#include "CICalendar/CICalendarValueType.h"

namespace iCal {

class CICalendarValue {
 public:
  virtual ~CICalendarValue() = default;

  // A new, independent copy.
  virtual std::unique_ptr<CICalendarValue> Clone() const = 0;
  virtual CICalendarValueType GetValueType() const = 0;
  // Reads the value text; never fails loudly (reads what it can).
  virtual void Parse(const std::string& text) = 0;
  virtual void Generate(std::ostream& os) const = 0;

  // Generate into a string.
  std::string GetText() const;

  // A new empty value of the given type: the class of the type table, or a
  // CICalendarDummyValue carrying the number for a type without a class of its own (any
  // number outside 0-14 included).
  static std::unique_ptr<CICalendarValue> Create(CICalendarValueType type);

 protected:
  CICalendarValue() = default;
  CICalendarValue(const CICalendarValue&) = default;
  CICalendarValue& operator=(const CICalendarValue&) = default;
};

}  // namespace iCal

#endif
