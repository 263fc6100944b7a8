// One property parameter: a name (as written, no case folding) and its ordered values
// (without surrounding double quotes). A plain value; not synchronised.
#ifndef CICALENDAR_CICALENDARATTRIBUTE_H
#define CICALENDAR_CICALENDARATTRIBUTE_H

#include <iosfwd>
#include <string>
#include <vector>

namespace iCal {

class CICalendarAttribute {
 public:
  CICalendarAttribute() = default;
  CICalendarAttribute(std::string name, std::string value);
  CICalendarAttribute(std::string name, std::vector<std::string> values);
  // Not polymorphic (no class derives from it): each parameter of a calendar would carry a
  // table pointer, and parameters are among the commonest objects of a calendar.
  ~CICalendarAttribute() = default;
  CICalendarAttribute(const CICalendarAttribute&) = default;
  CICalendarAttribute& operator=(const CICalendarAttribute&) = default;
  CICalendarAttribute(CICalendarAttribute&&) noexcept = default;
  CICalendarAttribute& operator=(CICalendarAttribute&&) noexcept = default;

  // name "=" values joined by ","; a value holding ":", ";" or ",", or starting with a blank
  // or a double quote, is put in double quotes, and so are a few more that were read in them
  // (see mQuoted); a backslash goes before each double quote and backslash inside (but see
  // mPlainBackslashes). Every other value is copied unchanged.
  void Generate(std::ostream& os) const;

  const std::string& GetName() const { return mName; }
  const std::vector<std::string>& GetValues() const { return mValues; }
  // The first value, or an empty text when there is none.
  const std::string& GetFirstValue() const;

  std::string mName;
  std::vector<std::string> mValues;
  // Read from quotes where a backslash escaped nothing (a Windows path written by another
  // producer): inside quotes a backslash is then written as it is, doubled only before a
  // double quote or a backslash, where the reader would take it for an escape, and at the
  // end of the value (the property's writer leaves that one single when the line still
  // reads back the same). Other readers so get the value they would get from the text as
  // read, while a value the library wrote itself (every backslash doubled) is written as
  // before.
  bool mPlainBackslashes = false;
  // A value was read in double quotes: each value that would read back otherwise without them
  // (an empty one, one ending in a backslash, one holding a double quote) is written in them.
  // Other readers take an unquoted empty value before "," as part of the next one, and an
  // unquoted final backslash as escaping the delimiter after it.
  bool mQuoted = false;
};

}  // namespace iCal

#endif
