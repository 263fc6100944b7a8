// Values held as text: the abstract CICalendarPlainTextValue, which stores and writes its
// text byte for byte, and its kinds CAL-ADDRESS and URI (raw) and TEXT (backslash escaping).
// Plain values owned by one property or multi-value; not synchronised.
#ifndef CICALENDAR_CICALENDARPLAINTEXTVALUE_H
#define CICALENDAR_CICALENDARPLAINTEXTVALUE_H

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

#include "CICalendar/CICalendarValue.h"

namespace iCal {

class CICalendarPlainTextValue : public CICalendarValue {
 public:
  void Parse(const std::string& text) override;
  void Generate(std::ostream& os) const override;

  const std::string& GetValue() const { return mValue; }
  void SetValue(const std::string& value) { mValue = value; }
  void SetValue(std::string&& value) { mValue = std::move(value); }

 protected:
  CICalendarPlainTextValue() = default;
  explicit CICalendarPlainTextValue(const std::string& value) : mValue(value) {}

  std::string mValue;
};

class CICalendarCalAddressValue : public CICalendarPlainTextValue {
 public:
  CICalendarCalAddressValue() = default;
  explicit CICalendarCalAddressValue(const std::string& value) : CICalendarPlainTextValue(value) {}
  std::unique_ptr<CICalendarValue> Clone() const override;
  CICalendarValueType GetValueType() const override;
};

class CICalendarURIValue : public CICalendarPlainTextValue {
 public:
  CICalendarURIValue() = default;
  explicit CICalendarURIValue(const std::string& value) : CICalendarPlainTextValue(value) {}
  std::unique_ptr<CICalendarValue> Clone() const override;
  CICalendarValueType GetValueType() const override;
};

// TEXT: the stored text is the user's text; Parse unescapes, Generate escapes.
class CICalendarTextValue : public CICalendarPlainTextValue {
 public:
  CICalendarTextValue() = default;
  explicit CICalendarTextValue(const std::string& value) : CICalendarPlainTextValue(value) {}
  std::unique_ptr<CICalendarValue> Clone() const override;
  CICalendarValueType GetValueType() const override;
  void Parse(const std::string& text) override;
  void Generate(std::ostream& os) const override;

  // Writes text with CR, LF, ";", "\" and "," as "\r", "\n", "\;", "\\", "\,".
  static void Escape(std::ostream& os, const std::string& text);
  // The reverse: "\n" and "\N" give LF, "\r" CR, "\,", "\;", "\\" their byte; a backslash
  // before any other byte is dropped and the byte kept; a final lone backslash is dropped.
  static std::string Unescape(const std::string& text);
};

}  // namespace iCal

#endif
