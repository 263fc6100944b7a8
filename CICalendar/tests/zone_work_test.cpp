// A zone's work and memory follow its own text, through the library's interface: a calendar
// read as a whole (not kept as text), then each DTSTART's and DTEND's offset asked. Zones are
// filed in the process-wide store by the first calendar that brings their TZID, so each
// calendar is read twice and the second reading, which converts through the stored zone
// (its caches included), is the one measured.
//
// The hostile zones come from small generators; each test compares a size N with 4N, the two
// timed in turns, or a hostile calendar with an ordinary one of about its size.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarVTimezone.h"
#include "CalendarTestSupport.h"
#include "GrowthTestSupport.h"

namespace {

using iCal::CICalendar;
using iCal::CICalendarComponentRecur;

std::string Repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// A zone of `elements` elements, each holding `rules` lines of the same rule.
std::string Zone(const std::string& tzid, int elements, const std::string& rule, int rules) {
  std::string zone = "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\n";
  for (int i = 0; i < elements; ++i) {
    const char* kind = i % 2 == 0 ? "STANDARD" : "DAYLIGHT";
    zone += std::string("BEGIN:") + kind + "\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0" +
            std::to_string(1 + i % 2) + "00\r\n" + Repeated(rule, rules) + "END:" + kind + "\r\n";
  }
  return zone + "END:VTIMEZONE\r\n";
}

const char kBerlin[] =
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
    "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
    "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n";

std::string BerlinLike(const std::string& tzid) {
  return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\n" + kBerlin + "END:VTIMEZONE\r\n";
}

// An event in `tzid` in the given year; its end in UTC, so that reading it compares the two.
std::string Event(const std::string& tzid, int i, int year) {
  const std::string y = std::to_string(year);
  return "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nDTSTART;TZID=" + tzid + ":" + y +
         "0601T100000\r\nDTEND:" + y + "0601T110000Z\r\nEND:VEVENT\r\n";
}

std::string Calendar(const std::string& body) { return "BEGIN:VCALENDAR\r\n" + body + "END:VCALENDAR\r\n"; }

// A TZID that no earlier calendar of the process stored.
std::string Fresh(const std::string& name) {
  static int run = 0;
  return "ZoneWork/" + name + "-" + std::to_string(++run);
}

// A YEARLY rule that builds every hour of every day of the year and selects none of them.
std::string RuleSelectingNothing(int position) {
  std::string months, days, hours;
  for (int i = 1; i <= 12; ++i) months += (i > 1 ? "," : "") + std::to_string(i);
  for (int i = 1; i <= 31; ++i) days += (i > 1 ? "," : "") + std::to_string(i);
  for (int i = 0; i <= 23; ++i) hours += (i > 0 ? "," : "") + std::to_string(i);
  return "RRULE:FREQ=YEARLY;BYMONTH=" + months + ";BYMONTHDAY=" + days + ";BYHOUR=" + hours + ";BYSETPOS=-" +
         std::to_string(99999 - position) + "\r\n";
}

// A MINUTELY rule whose BYDAY list of `entries` ordinals each step scans.
std::string MinutelyWithLongByDay(int entries) {
  const char* const days[] = {"1MO", "2TU", "3WE", "4TH"};
  std::string list;
  for (int i = 0; i < entries; ++i) list += (i > 0 ? "," : "") + std::string(days[i % 4]);
  return "RRULE:FREQ=MINUTELY;BYDAY=" + list + "\r\n";
}

// Reads the text as a calendar whose components stay whole and asks every event's start and
// end for its time since the epoch: what a reader of the library does.
int64_t ReadAndConvert(const std::string& text) {
  CICalendar calendar;
  EXPECT_TRUE(iCalTest::ParseText(calendar, text));
  int64_t sum = 0;
  for (const auto& entry : calendar.GetVEvents()) {
    const auto& event = static_cast<const CICalendarComponentRecur&>(*entry.second);
    sum += event.GetStart().GetPosixTime() + event.GetEnd().GetPosixTime();
  }
  return sum;
}

double ThreadSeconds(const std::function<void()>& step) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  step();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

// The processor time of the second reading of the text made for a fresh TZID. (A hostile
// zone's answers depend on how far its allowance reached, so the two readings' offsets are
// not compared.)
double SecondReadingSeconds(std::string (*make)(const std::string& tzid, int size), int size) {
  const std::string text = make(Fresh("shape"), size);
  ReadAndConvert(text);
  return ThreadSeconds([&] { ReadAndConvert(text); });
}

struct Shape {
  const char* name;
  std::string (*make)(const std::string& tzid, int size);
};

// Shapes whose zone and events both grow with the size: a lookup that passed over every
// instance its zone had cached, or copied every costly rule again in each later year, grows
// with their product.
const Shape kGrowingShapes[] = {
    {"identical hourly rules in every element, events in increasing years",
     [](const std::string& tzid, int size) {
       std::string body = Zone(tzid, 4 * size, "RRULE:FREQ=HOURLY\r\n", 20);
       for (int i = 0; i < 40 * size; ++i) body += Event(tzid, i, 1971 + i);
       return Calendar(body);
     }},
    {"rules stopped at their limits, events in increasing years",
     [](const std::string& tzid, int size) {
       std::string body = "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\n";
       for (int i = 0; i < 4 * size; ++i)
         body += "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n" +
                 RuleSelectingNothing(i) + "END:STANDARD\r\n";
       body += "END:VTIMEZONE\r\n";
       for (int i = 0; i < 40 * size; ++i) body += Event(tzid, i, 1971 + i);
       return Calendar(body);
     }},
};

// Shapes whose cost was bounded only by per-rule limits far above what their text warrants:
// compared with an ordinary calendar of about their size.
const Shape kHeavyShapes[] = {
    {"identical hourly rules in every element",
     [](const std::string& tzid, int size) {
       std::string body = Zone(tzid, 40 * size, "RRULE:FREQ=HOURLY\r\n", 20);
       for (int i = 0; i < 20; ++i) body += Event(tzid, i, 2090);
       return Calendar(body);
     }},
    {"long BYDAY lists scanned at every step",
     [](const std::string& tzid, int size) {
       std::string body = Zone(tzid, 4 * size, MinutelyWithLongByDay(1000), 1);
       for (int i = 0; i < 20; ++i) body += Event(tzid, i, 2090);
       return Calendar(body);
     }},
};

// An ordinary calendar of about `bytes` bytes: a correct zone and events in it.
std::string Ordinary(const std::string& tzid, std::size_t bytes) {
  std::string body = BerlinLike(tzid);
  for (int i = 0; body.size() < bytes; ++i) body += Event(tzid, i, 2000 + i % 60);
  return Calendar(body);
}

}  // namespace

TEST(ZoneWork, LookupsGrowWithTheText) {
  for (const Shape& shape : kGrowingShapes) {
    double one = 1e9, four = 1e9;
    for (int turn = 0; turn < 3; ++turn) {
      one = std::min(one, SecondReadingSeconds(shape.make, 1));
      four = std::min(four, SecondReadingSeconds(shape.make, 4));
    }
    // About 4 when each lookup costs what it adds, about 16 when it passes over everything
    // cached before it.
    EXPECT_LT(four, 8.0 * one + 0.02) << shape.name << ": N: " << one << " s, 4N: " << four << " s";
  }
}

// A hostile zone costs about what an ordinary calendar of its size costs, in time and in the
// memory held once its lookups are done (the store's zone keeps its caches). The zone is
// stored by a reading that asks no offset, so that the measured reading's lookups are its
// first ones.
TEST(ZoneWork, AHostileZoneCostsAboutWhatItsSizeDoes) {
  const auto storeZones = [](const std::string& text) {
    CICalendar calendar;
    EXPECT_TRUE(iCalTest::ParseText(calendar, text));
  };
  // Caches freed for room would hide what a reading leaves behind.
  const std::size_t limit = iCal::CICalendarVTimezone::GetProcessOnsetLimit();
  iCal::CICalendarVTimezone::SetProcessOnsetLimit(std::size_t{1} << 40);
  const auto cost = [&](const std::function<std::string()>& make, double& seconds, std::size_t& bytes) {
    const std::string measured = make();
    storeZones(measured);
    bytes = iCalTest::HeapBytesHeldBy([&](const std::function<void()>& probe) {
      ReadAndConvert(measured);
      probe();
    });
    seconds = 1e9;
    for (int run = 0; run < 3; ++run) {
      const std::string text = make();
      storeZones(text);
      seconds = std::min(seconds, ThreadSeconds([&] { ReadAndConvert(text); }));
    }
  };
  for (const Shape& shape : kHeavyShapes) {
    const std::size_t size = shape.make("Sizing", 4).size();
    double hostileSeconds = 0, ordinarySeconds = 0;
    std::size_t hostileBytes = 0, ordinaryBytes = 0;
    cost([&] { return Ordinary(Fresh("ordinary"), size); }, ordinarySeconds, ordinaryBytes);
    cost([&] { return shape.make(Fresh("heavy"), 4); }, hostileSeconds, hostileBytes);
    EXPECT_LT(hostileSeconds, 20.0 * ordinarySeconds + 0.05)
        << shape.name << ": " << size << " bytes: " << hostileSeconds << " s, ordinary " << ordinarySeconds << " s";
    // A zone's caches stay within their budget of 200,000 entries, some 16 MB, whatever its
    // text; before, each identical rule kept a cache of its own.
    EXPECT_LT(hostileBytes, 20 * ordinaryBytes + (24u << 20))
        << shape.name << ": " << hostileBytes << " bytes held, ordinary " << ordinaryBytes;
  }
  iCal::CICalendarVTimezone::SetProcessOnsetLimit(limit);
}

// A hostile zone of a TZID is stored first; another user's calendar then brings its own,
// correct zone of that TZID, whose date-times convert through the stored one. That user's
// reading costs about the same whether the stored zone has N or 4N elements.
TEST(ZoneWork, AnotherCalendarsZoneCostsAReaderByItsOwnText) {
  const auto victimAfter = [](int size) {
    const std::string tzid = Fresh("Berlin");
    std::string attacker = Zone(tzid, 40 * size, "RRULE:FREQ=HOURLY\r\n", 20);
    for (int i = 0; i < 40; ++i) attacker += Event(tzid, i, 2000 + i);
    ReadAndConvert(Calendar(attacker));
    ReadAndConvert(Calendar(attacker));
    std::string victim = BerlinLike(tzid);
    for (int i = 0; i < 100; ++i) victim += Event(tzid, i, 2000 + i % 60);
    return ThreadSeconds([&] { ReadAndConvert(Calendar(victim)); });
  };
  double one = 1e9, four = 1e9;
  for (int turn = 0; turn < 3; ++turn) {
    one = std::min(one, victimAfter(1));
    four = std::min(four, victimAfter(4));
  }
  EXPECT_LT(four, 2.0 * one + 0.02) << "stored zone of N: " << one << " s, of 4N: " << four << " s";
}
