#include "CICalendar/CICalendarAttribute.h"

#include <ostream>
#include <utility>

namespace iCal {

CICalendarAttribute::CICalendarAttribute(std::string name, std::string value) : mName(std::move(name)) {
  mValues.push_back(std::move(value));
}

CICalendarAttribute::CICalendarAttribute(std::string name, std::vector<std::string> values)
    : mName(std::move(name)), mValues(std::move(values)) {}

const std::string& CICalendarAttribute::GetFirstValue() const {
  static const std::string empty;
  return mValues.empty() ? empty : mValues.front();
}

void CICalendarAttribute::Generate(std::ostream& os) const {
  os << mName << '=';
  bool first = true;
  for (const std::string& value : mValues) {
    if (!first) os << ',';
    first = false;
    // Only the delimiters of the line need quotes; nothing inside a value is escaped.
    if (value.find_first_of(":;,") != std::string::npos)
      os << '"' << value << '"';
    else
      os << value;
  }
}

}  // namespace iCal
