// Feeds arbitrary bytes through the content-line reader, the property parser and writer,
// and the date arithmetic of every date-time value that results. Each accepted line must
// write to text that the reader returns as exactly one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarMultiValue.h"
#include "CICalendar/CICalendarPeriodValue.h"
#include "CICalendar/CICalendarProperty.h"

namespace {

void Exercise(iCal::CICalendarDateTime dt) {
  (void)dt.GetPosixTime();
  (void)dt.GetWeekNo();
  (void)dt.GetText();
  iCal::CICalendarDateTime other = dt;
  other.AddUnits(iCal::eMonths, dt.mDay);
  other.SetMonthWeekDay(dt.mHours, iCal::eMonday);
  other.SetYearWeekDay(dt.mMinutes, iCal::eSunday);
  (void)dt.Subtract(other);
  dt.Normalise();
  if (dt.mMonth < 1 || dt.mMonth > 12 || dt.mDay < 1 || dt.mDay > 31) std::abort();
}

void ExerciseValue(const iCal::CICalendarValue* value) {
  if (auto* dt = dynamic_cast<const iCal::CICalendarDateTimeValue*>(value)) Exercise(dt->GetValue());
  if (auto* period = dynamic_cast<const iCal::CICalendarPeriodValue*>(value)) {
    Exercise(period->GetValue().mStart);
    Exercise(period->GetValue().mEnd);
  }
  if (auto* list = dynamic_cast<const iCal::CICalendarMultiValue*>(value))
    for (const auto& element : list->GetValues()) ExerciseValue(element.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line, lookAhead;
  while (iCal::readContentLine(in, line, lookAhead)) {
    iCal::CICalendarProperty p;
    if (!p.Parse(line)) continue;
    ExerciseValue(p.GetValue());
    std::istringstream back(p.GetText());
    std::string reread, extra, lookAhead2;
    if (!iCal::readContentLine(back, reread, lookAhead2) || iCal::readContentLine(back, extra, lookAhead2))
      std::abort();
  }
  return 0;
}
