/*
 * Holds a comma-separated list of values that all share one type: Parse makes one element per
 * piece through CICalendarValue::Create and appends it, and Generate writes the elements back
 * joined by commas. Copying clones each element, so two lists never share an element.
 */
#include "CICalendar/CICalendarMultiValue.h"

#include <ostream>

namespace iCal {

CICalendarMultiValue::CICalendarMultiValue(const CICalendarMultiValue& other)
    : CICalendarValue(other), mType(other.mType) {
  mValues.reserve(other.mValues.size());
  for (const auto& value : other.mValues) mValues.push_back(value->Clone());
}

// The full copy is built first and only swapped in afterwards, so a Clone that throws leaves this
// list unchanged.
CICalendarMultiValue& CICalendarMultiValue::operator=(const CICalendarMultiValue& other) {
  if (this != &other) {
    CICalendarMultiValue copy(other);
    mType = copy.mType;
    mValues.swap(copy.mValues);
  }
  return *this;
}

std::unique_ptr<CICalendarValue> CICalendarMultiValue::Clone() const {
  return std::make_unique<CICalendarMultiValue>(*this);
}

void CICalendarMultiValue::Parse(const std::string& text) {
  // A plain split: escaping does not protect a comma here.
  std::size_t start = 0;
  for (;;) {
    // Empty text still yields one empty element, and "a,,b" yields three elements with an empty
    // middle one.
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    std::unique_ptr<CICalendarValue> value = CICalendarValue::Create(mType);
    value->Parse(text.substr(start, end - start));
    mValues.push_back(std::move(value));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void CICalendarMultiValue::Generate(std::ostream& os) const {
  bool first = true;
  for (const auto& value : mValues) {
    if (!first) os << ',';
    first = false;
    value->Generate(os);
  }
}

}  // namespace iCal
