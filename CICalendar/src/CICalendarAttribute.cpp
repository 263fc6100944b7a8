/*
 * Holds an attribute's name and its list of values, and writes the attribute to a stream through
 * the shared text-append routine.
 */
#include "CICalendar/CICalendarAttribute.h"

#include <ostream>
#include <utility>

#include "CICalendarTextAppend.h"

namespace iCal {

CICalendarAttribute::CICalendarAttribute(std::string name, std::string value) : mName(std::move(name)) {
  mValues.push_back(std::move(value));
}

CICalendarAttribute::CICalendarAttribute(std::string name, std::vector<std::string> values)
    : mName(std::move(name)), mValues(std::move(values)) {}

const std::string& CICalendarAttribute::GetFirstValue() const {
  // Static, so the returned reference stays valid when no values exist, which the vector
  // constructor allows.
  static const std::string empty;
  return mValues.empty() ? empty : mValues.front();
}

void CICalendarAttribute::Generate(std::ostream& os) const {
  std::string text;
  // The whole text is built first and then written in one call.
  textappend::AppendAttribute(text, *this);
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace iCal
