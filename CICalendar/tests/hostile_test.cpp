#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarMultiValue.h"
#include "CICalendar/CICalendarPeriodValue.h"
#include "CICalendar/CICalendarProperty.h"

using iCal::CICalendarProperty;

// Random lines built from the bytes that matter to the reader and the parser: parsing and
// writing end, and the sanitizer build sees no bad access or overflow.
TEST(HostileInput, RandomLinesParseAndWrite) {
  std::mt19937 random(11);
  const std::string alphabet = "ABZ:;,=\"\\ \t\r-+PTWDHMSZ0123456789/\x80\xC3\xA9\xFF";
  const char* names[] = {"DTSTART", "DURATION", "RDATE", "FREEBUSY", "TZOFFSETTO", "PRIORITY", "CATEGORIES",
                         "SUMMARY", "GEO", "X-A", "TRIGGER", "DTSTART;VALUE=DATE", "RDATE;VALUE=PERIOD"};
  for (int i = 0; i < 20000; ++i) {
    std::string line = i % 2 ? std::string(names[random() % 13]) + ":" : std::string();
    const std::size_t length = random() % 120;
    for (std::size_t j = 0; j < length; ++j) line += alphabet[random() % alphabet.size()];
    CICalendarProperty p;
    if (p.Parse(line)) (void)p.GetText();
  }
  // Unfolding arbitrary streams ends and returns every byte that is not a line end.
  std::string stream;
  for (int i = 0; i < 200000; ++i) stream += "\r\n \tA:"[random() % 7];
  std::istringstream in(stream);
  std::string line, lookAhead;
  long count = 0;
  while (iCal::readContentLine(in, line, lookAhead)) ++count;
  EXPECT_GT(count, 0);
}

// Out-of-range fields as the text says them: month 0 and 13, day 45, hour 99, and the
// arithmetic that follows them.
TEST(HostileInput, OutOfRangeDateFieldsEnd) {
  for (const char* line : {"DTSTART:20241345T996199Z", "DTSTART:20240045T000000", "DTSTART;VALUE=DATE:00000000",
                           "DTSTART:-999-9-9T-9-9-9Z", "RDATE;VALUE=PERIOD:20241399T000000Z/P4294967295W",
                           "RDATE;VALUE=PERIOD:20241399T000000Z/P4294967295DT4294967295H4294967295M4294967295S",
                           "FREEBUSY:99999999T999999Z/-9999999T999999Z"}) {
    CICalendarProperty p;
    ASSERT_TRUE(p.Parse(line)) << line;
    (void)p.GetText();
    std::vector<iCal::CICalendarDateTime> times;
    if (auto* single = dynamic_cast<iCal::CICalendarDateTimeValue*>(p.GetValue())) times.push_back(single->GetValue());
    if (auto* list = dynamic_cast<iCal::CICalendarMultiValue*>(p.GetValue()))
      for (const auto& v : list->GetValues()) {
        if (auto* period = dynamic_cast<iCal::CICalendarPeriodValue*>(v.get())) {
          times.push_back(period->GetValue().mStart);
          times.push_back(period->GetValue().mEnd);
        }
      }
    for (auto& dt : times) {
      (void)dt.GetPosixTime();
      (void)dt.GetWeekNo();
      dt.AddUnits(iCal::eMonths, 12);
      dt.SetMonthWeekDay(-5, iCal::eSaturday);
      dt.Normalise();
      EXPECT_GE(dt.mMonth, 1);
      EXPECT_LE(dt.mMonth, 12);
    }
  }
}
