// What asread::ReadAlike takes for the same line: names in any case, parameters in any order
// of names, values as their type reads them.
#include <gtest/gtest.h>

#include <string>

#include "CICalendarLineAsRead.h"

namespace {

struct Case {
  const char* stored;
  const char* written;
  bool alike;
};

const Case kCases[] = {
    // Names and parameters.
    {"ATTENDEE;ROLE=CHAIR;CN=Ann:mailto:a@x", "ATTENDEE;CN=Ann;ROLE=CHAIR:mailto:a@x", true},
    {"dtstart;tzid=Europe/Berlin:20240101T090000", "DTSTART;TZID=Europe/Berlin:20240101T090000", true},
    {"X-A;p=1;P=2:v", "X-A;P=1;p=2:v", true},
    {"X-A;P=1;P=2:v", "X-A;P=2;P=1:v", false},
    {"X-A;P=a,b:v", "X-A;P=b,a:v", false},
    {"ATTENDEE;CN=\"Doe\":mailto:d@x", "ATTENDEE;CN=Doe:mailto:d@x", true},
    {"X-A;P=\"a,b\":v", "X-A;P=a,b:v", false},
    {"X-A;P=\"a:v", "X-A;P=a:v", false},
    {"X-A", "X-A:", false},
    {"SUMMARY:a", "COMMENT:a", false},
    // The value type: a VALUE parameter naming the name's own type counts as none.
    {"DTSTART;VALUE=DATE-TIME:20240101T000000", "DTSTART:20240101T000000", true},
    {"DTSTART;value=date:20240101", "DTSTART:20240101", true},
    {"X-A;VALUE=URI:v", "X-A:v", false},
    // TEXT as unescaped, a list item by item.
    {"SUMMARY:a\\Nb", "SUMMARY:a\\nb", true},
    {"SUMMARY:a\\,b\\;c", "SUMMARY:a,b;c", true},
    {"SUMMARY:a\\xb", "SUMMARY:axb", false},
    {"SUMMARY:a\\", "SUMMARY:a\\\\", true},
    {"CATEGORIES:x\\;y,z", "CATEGORIES:x;y,z", true},
    {"CATEGORIES:a,b", "CATEGORIES:a\\,b", false},
    {"CATEGORIES:a,b,", "CATEGORIES:a,b", false},
    // A rule as its parts.
    {"RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3", true},
    {"RRULE:freq=weekly;byday=+1MO,+2TU", "RRULE:FREQ=WEEKLY;BYDAY=1MO,2TU", true},
    {"RRULE:FREQ=DAILY;INTERVAL=1;WKST=MO", "RRULE:FREQ=DAILY", true},
    {"RRULE:FREQ=DAILY;INTERVAL=2", "RRULE:FREQ=DAILY", false},
    {"RRULE:FREQ=MONTHLY;BYMONTHDAY=+1", "RRULE:FREQ=MONTHLY;BYMONTHDAY=1", false},
    // Durations and offsets as their seconds.
    {"TRIGGER:-PT15M", "TRIGGER:-PT900S", true},
    {"DURATION:P1W", "DURATION:P7D", true},
    {"DURATION:P1D", "DURATION:PT23H", false},
    {"TZOFFSETFROM:-0000", "TZOFFSETFROM:+0000", true},
    {"TZOFFSETTO:+0100", "TZOFFSETTO:+010000", true},
};

TEST(LineAsRead, ReadAlikeTakesLinesAsOtherReadersDo) {
  for (const Case& c : kCases) {
    EXPECT_EQ(iCal::asread::ReadAlike(c.stored, c.written), c.alike) << c.stored << " / " << c.written;
    EXPECT_EQ(iCal::asread::ReadAlike(c.written, c.stored), c.alike) << c.written << " / " << c.stored;
  }
}

}  // namespace
