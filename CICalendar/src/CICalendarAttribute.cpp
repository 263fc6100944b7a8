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
    // The delimiters of the line need quotes. So does a value that the reader would not
    // give back unquoted: one starting with a blank (the tokeniser skips blanks) or with a
    // double quote (it would open a quoted token). Inside quotes, the reader takes a
    // backslash as making the next byte literal, so a double quote or backslash there gets
    // one; values that need no quotes are copied byte for byte.
    const bool quote = value.find_first_of(":;,") != std::string::npos ||
                       (!value.empty() && (value[0] == ' ' || value[0] == '"'));
    if (!quote) {
      os << value;
      continue;
    }
    os << '"';
    for (const char c : value) {
      if (c == '"' || c == '\\') os << '\\';
      os << c;
    }
    os << '"';
  }
}

}  // namespace iCal
