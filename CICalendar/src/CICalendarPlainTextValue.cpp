/*
 * Implements the string-based value types. The plain base stores and writes its text untouched,
 * CAL-ADDRESS and URI define only Clone and their type tag here, and TEXT unescapes on Parse and
 * escapes on Generate through the textappend helpers. Escape and Unescape apply the same
 * conversions to a single string.
 */
#include "CICalendar/CICalendarPlainTextValue.h"

#include <ostream>
#include <utility>

#include "CICalendarTextAppend.h"

namespace iCal {

void CICalendarPlainTextValue::Parse(const std::string& text) { mValue = text; }

void CICalendarPlainTextValue::Generate(std::ostream& os) const { os << mValue; }

std::unique_ptr<CICalendarValue> CICalendarCalAddressValue::Clone() const {
  return std::make_unique<CICalendarCalAddressValue>(*this);
}

CICalendarValueType CICalendarCalAddressValue::GetValueType() const { return eValueCalAddress; }

std::unique_ptr<CICalendarValue> CICalendarURIValue::Clone() const {
  return std::make_unique<CICalendarURIValue>(*this);
}

CICalendarValueType CICalendarURIValue::GetValueType() const { return eValueURI; }

std::unique_ptr<CICalendarValue> CICalendarTextValue::Clone() const {
  return std::make_unique<CICalendarTextValue>(*this);
}

CICalendarValueType CICalendarTextValue::GetValueType() const { return eValueText; }

void CICalendarTextValue::Parse(const std::string& text) {
  std::string value;
  value.reserve(text.size());
  // The text is unescaped into a local string and then moved in, so mValue is replaced only after
  // unescaping has finished.
  textappend::AppendUnescaped(value, text.data(), text.size());
  mValue = std::move(value);
}

void CICalendarTextValue::Generate(std::ostream& os) const { Escape(os, mValue); }

void CICalendarTextValue::Escape(std::ostream& os, const std::string& text) {
  std::string out;
  // The eight extra bytes leave room for a few escape backslashes without growing the string.
  out.reserve(text.size() + 8);
  textappend::AppendEscaped(out, text.data(), text.size());
  os.write(out.data(), static_cast<std::streamsize>(out.size()));
}

std::string CICalendarTextValue::Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  textappend::AppendUnescaped(out, text.data(), text.size());
  return out;
}

}  // namespace iCal
