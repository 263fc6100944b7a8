#include "CICalendar/CICalendarPlainTextValue.h"

#include <ostream>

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

void CICalendarTextValue::Parse(const std::string& text) { mValue = Unescape(text); }

void CICalendarTextValue::Generate(std::ostream& os) const { Escape(os, mValue); }

void CICalendarTextValue::Escape(std::ostream& os, const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case ';': out += "\\;"; break;
      case '\\': out += "\\\\"; break;
      case ',': out += "\\,"; break;
      default: out += c; break;
    }
  }
  os << out;
}

std::string CICalendarTextValue::Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) break;  // a lone final backslash is dropped
    switch (text[i]) {
      case 'n':
      case 'N': out += '\n'; break;  // both spellings of a line break are in use
      case 'r': out += '\r'; break;
      // "\," "\;" "\\" and any other escaped byte: keep the byte, drop only the backslash,
      // so that no character of the user's text is lost.
      default: out += text[i]; break;
    }
  }
  return out;
}

}  // namespace iCal
