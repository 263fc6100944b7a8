/*
 * Wraps a date-time as a property value. When the date-time reader does not take in the whole
 * text, mUnread keeps that text so it can be written back.
 */
#include "CICalendar/CICalendarDateTimeValue.h"

#include <ostream>

#include "CICalendarReadable.h"
#include "CICalendarTextAppend.h"

namespace iCal {

std::unique_ptr<CICalendarValue> CICalendarDateTimeValue::Clone() const {
  return std::make_unique<CICalendarDateTimeValue>(*this);
}

CICalendarValueType CICalendarDateTimeValue::GetValueType() const {
  return mValue.mDateOnly ? eValueDate : eValueDateTime;
}

void CICalendarDateTimeValue::Parse(const std::string& text) {
  mValue.Parse(text);
  const bool whole = readable::DateTime(text);
  // A whole text keeps nothing extra; otherwise the raw text is kept together with what the parsed
  // value generates.
  mUnread.Keep(whole, text, whole ? std::string() : mValue.GetText());
}

void CICalendarDateTimeValue::Generate(std::ostream& os) const {
  mUnread.Generate(os, [this](std::ostream& out) {
    std::string text;
    textappend::AppendDateTime(text, mValue);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  });
}

bool CICalendarDateTimeValue::WritesUnreadText() const {
  // Gives mUnread the current value's text to judge whether the kept text still applies.
  return mUnread.StillWrites(mValue.GetText());
}

}  // namespace iCal
