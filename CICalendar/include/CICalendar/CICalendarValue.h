// The abstract base of every property value, and the factory that makes an empty value of
// a given type. Each value class reads and writes its own text form (the text after the
// colon of a content line). Values are owned by exactly one property or multi-value.
//
// Not synchronised. The factory's process-wide table is built on first use; the library is
// used from one thread at a time.
//
// The RECUR value class lives with the recurrence code. It joins the factory through
// RegisterCreator(eValueRecur, ...); until something registers it, Create(eValueRecur)
// makes a CICalendarDummyValue of type 10, which keeps the rule text through a read and a
// write. CICalendar is a static library: a registration made by a static initializer in an
// object file that nothing else references is dropped by the linker, so register from code
// that is certain to run (or construct the class directly in Create's RECUR branch in
// CICalendarValue.cpp once it is part of the library).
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

  // Replaces the class that Create makes for one type (used for RECUR; see above).
  // A null creator restores the built-in choice.
  // REQUIRES: no other thread uses the library.
  using Creator = std::unique_ptr<CICalendarValue> (*)();
  static void RegisterCreator(CICalendarValueType type, Creator creator);

 protected:
  CICalendarValue() = default;
  CICalendarValue(const CICalendarValue&) = default;
  CICalendarValue& operator=(const CICalendarValue&) = default;
};

}  // namespace iCal

#endif
