// A DURATION value: one duration (new: zero, forward). A text the duration reader cannot
// read completely is kept and written back unchanged until another duration is set.
// A plain value owned by one property or multi-value; not synchronised.
#ifndef CICALENDAR_CICALENDARDURATIONVALUE_H
#define CICALENDAR_CICALENDARDURATIONVALUE_H

#include <iosfwd>
#include <memory>
#include <string>

#include "CICalendar/CICalendarDuration.h"
#include "CICalendar/CICalendarValue.h"

namespace iCal {

class CICalendarDurationValue : public CICalendarValue {
 public:
  CICalendarDurationValue() = default;
  explicit CICalendarDurationValue(const CICalendarDuration& value) : mValue(value) {}
  std::unique_ptr<CICalendarValue> Clone() const override;
  CICalendarValueType GetValueType() const override;
  void Parse(const std::string& text) override;
  void Generate(std::ostream& os) const override;

  const CICalendarDuration& GetValue() const { return mValue; }
  CICalendarDuration& GetValue() { return mValue; }
  void SetValue(const CICalendarDuration& value) { mValue = value; }

 private:
  CICalendarDuration mValue;
  // The text of the last Parse when the reader could not take all of it, and what it made
  // of that text. Held apart, and only then: nearly every duration reads completely, and an
  // alarm's TRIGGER is one of the commonest values of a calendar. Never changed once made,
  // so copies share it.
  struct Unread {
    std::string mText;
    CICalendarDuration mAsRead;
  };
  std::shared_ptr<const Unread> mUnread;
};

}  // namespace iCal

#endif
