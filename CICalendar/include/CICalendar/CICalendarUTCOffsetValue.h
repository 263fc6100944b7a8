// A UTC-OFFSET value: signed seconds east of UTC, written "+hhmm" or "+hhmmss" (seconds
// only when non-zero). Only texts of exactly 5 or 7 bytes are read; any other reads as 0. A
// text that is not a sign and four or six digits, or that gives 100 hours or more, is kept
// and written back unchanged until another offset is set.
// A plain value owned by one property or multi-value; not synchronised.
#ifndef CICALENDAR_CICALENDARUTCOFFSETVALUE_H
#define CICALENDAR_CICALENDARUTCOFFSETVALUE_H

#include <iosfwd>
#include <memory>
#include <cstdint>
#include <string>

#include "CICalendar/CICalendarUnreadText.h"
#include "CICalendar/CICalendarValue.h"

namespace iCal {

class CICalendarUTCOffsetValue : public CICalendarValue {
 public:
  CICalendarUTCOffsetValue() = default;
  explicit CICalendarUTCOffsetValue(int32_t value) : mValue(value) {}
  std::unique_ptr<CICalendarValue> Clone() const override;
  CICalendarValueType GetValueType() const override;
  void Parse(const std::string& text) override;
  void Generate(std::ostream& os) const override;

  int32_t GetValue() const { return mValue; }
  void SetValue(int32_t value) { mValue = value; }

 private:
  // The reader proper, and the canonical text of the value.
  void Read(const std::string& text);
  std::string Canonical() const;

  int32_t mValue = 0;
  CICalendarUnreadText mUnread;
};

}  // namespace iCal

#endif
