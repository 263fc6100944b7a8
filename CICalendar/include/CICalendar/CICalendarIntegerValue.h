// An INTEGER value: a signed 32-bit number (text beyond 32 bits is clamped to the 32-bit
// limits, as a 32-bit strtol does). A text the reader takes only in part (a word, a number
// beyond 32 bits, trailing bytes) is kept and written back unchanged until another number is
// set.
// A plain value owned by one property or multi-value; not synchronised.
#ifndef CICALENDAR_CICALENDARINTEGERVALUE_H
#define CICALENDAR_CICALENDARINTEGERVALUE_H

#include <iosfwd>
#include <memory>
#include <cstdint>
#include <string>

#include "CICalendar/CICalendarUnreadText.h"
#include "CICalendar/CICalendarValue.h"

namespace iCal {

class CICalendarIntegerValue : public CICalendarValue {
 public:
  CICalendarIntegerValue() = default;
  explicit CICalendarIntegerValue(int32_t value) : mValue(value) {}
  std::unique_ptr<CICalendarValue> Clone() const override;
  CICalendarValueType GetValueType() const override;
  void Parse(const std::string& text) override;
  void Generate(std::ostream& os) const override;

  int32_t GetValue() const { return mValue; }
  void SetValue(int32_t value) { mValue = value; }
  // Whether Generate may write the text of the last Parse instead of the number.
  bool KeepsUnreadText() const { return mUnread.IsKept(); }

 private:
  int32_t mValue = 0;
  CICalendarUnreadText mUnread;
};

}  // namespace iCal

#endif
