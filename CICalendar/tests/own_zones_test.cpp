// A calendar's date-times are converted against the VTIMEZONEs it defines itself, from its
// first reading on; the time-zone store answers only for the TZIDs it does not define. And the
// store is bounded by the heap its zones hold, not by the length of their text.
//
// Every case runs in a process of its own (CTest runs each case alone), so what one stores
// reaches no other; each uses TZIDs of its own all the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CalendarTestSupport.h"
#include "GrowthTestSupport.h"
#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarPeriod.h"
#include "CICalendar/CICalendarRecurrenceSet.h"

using iCal::CICalendar;
using iCal::CICalendarComponentRecur;
using iCal::CICalendarDateTime;
using iCal::CICalendarPeriod;
using iCal::CICalendarTimezone;
using iCalTest::ParseText;

namespace {

// A zone of one fixed offset, e.g. "+0500".
std::string FixedZone(const std::string& tzid, const std::string& offset) {
  return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:" +
         offset + "\r\nTZOFFSETTO:" + offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

// An event at 10:00 local time on 1 January 2000 in the zone, ending at 06:00 UTC, repeating
// every hour until midnight UTC. In a zone five hours east it starts at 05:00 UTC, so the end
// lies after the start and the hours 05:00 to 24:00 UTC give 20 instances. Read as UTC, the
// start would lie after the end (which would be moved to the next day) and 15 instances fit.
std::string EventIn(const std::string& tzid) {
  return "BEGIN:VEVENT\r\nUID:own\r\nDTSTART;TZID=" + tzid +
         ":20000101T100000\r\nDTEND:20000101T060000Z\r\nRRULE:FREQ=HOURLY;UNTIL=20000102T000000Z\r\nEND:VEVENT\r\n";
}

std::string CalendarOf(const std::string& body) { return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n"; }

struct Reading {
  int64_t start = 0;
  int64_t end = 0;
  std::vector<int64_t> instances;
};

// Reads the text into a calendar of its own and takes the event's start, end and instances
// (expanded over 1999-2001) as seconds since 1970.
Reading Read(const std::string& text) {
  CICalendar calendar;
  EXPECT_TRUE(ParseText(calendar, text));
  Reading reading;
  auto* event = dynamic_cast<CICalendarComponentRecur*>(calendar.GetVEvents().Find("u:own"));
  if (event == nullptr) {
    ADD_FAILURE() << "no event";
    return reading;
  }
  reading.start = event->GetStart().GetPosixTime();
  reading.end = event->GetEnd().GetPosixTime();
  // Later conversions of this calendar's times go through its own zones as well.
  CICalendar::ZoneScope zones(calendar);
  iCal::CICalendarRecurrenceSet* set = event->GetRecurrenceSet();
  if (set == nullptr) {
    ADD_FAILURE() << "no recurrence set";
    return reading;
  }
  CICalendarTimezone utc;
  utc.mUTC = true;
  const CICalendarPeriod window(CICalendarDateTime(1999, 1, 1, 0, 0, 0, utc), CICalendarDateTime(2001, 1, 1, 0, 0, 0, utc));
  std::vector<CICalendarDateTime> out;
  set->Expand(event->GetStart(), window, out);
  for (const CICalendarDateTime& instance : out) reading.instances.push_back(instance.GetPosixTime());
  return reading;
}

std::vector<int64_t> HoursFrom(int64_t first, int count) {
  std::vector<int64_t> hours;
  for (int i = 0; i < count; ++i) hours.push_back(first + 3600 * i);
  return hours;
}

// 2000-01-01 05:00 UTC and 06:00 UTC.
constexpr int64_t kStartAtPlus5 = 946702800;
constexpr int64_t kEndUTC = 946706400;

}  // namespace

// The event's times are those of the calendar's zone on the first reading as on the second,
// when the store holds the zone too; also when the zone comes after the event that names it.
TEST(OwnZones, FirstAndSecondReadingsGiveTheSameSeconds) {
  struct Case {
    const char* layout;
    std::string text;
  };
  const Case cases[] = {
      {"zone before the event", CalendarOf(FixedZone("OwnZones/Before", "+0500") + EventIn("OwnZones/Before"))},
      {"zone after the event", CalendarOf(EventIn("OwnZones/After") + FixedZone("OwnZones/After", "+0500"))},
  };
  for (const Case& c : cases) {
    for (const char* reading : {"first", "second"}) {
      SCOPED_TRACE(std::string(c.layout) + ", " + reading + " reading");
      const Reading got = Read(c.text);
      EXPECT_EQ(got.start, kStartAtPlus5);
      EXPECT_EQ(got.end, kEndUTC);
      EXPECT_EQ(got.instances, HoursFrom(kStartAtPlus5, 20));
    }
  }
}

// Read before the zone they name, an overriding instance takes its length from its master's
// timing as read against the zone, and a to-do keeps its DUE.
TEST(OwnZones, ComponentsReadBeforeTheirZoneTakeItsTimes) {
  const std::string text = CalendarOf(
      EventIn("OwnZones/Late") +
      "BEGIN:VEVENT\r\nUID:own\r\nRECURRENCE-ID;TZID=OwnZones/Late:20000101T120000\r\n"
      "DTSTART;TZID=OwnZones/Late:20000101T130000\r\nEND:VEVENT\r\n"
      "BEGIN:VTODO\r\nUID:todo\r\nDTSTART;TZID=OwnZones/Late:20000101T100000\r\nDUE:20000101T060000Z\r\nEND:VTODO\r\n" +
      FixedZone("OwnZones/Late", "+0500"));
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, text));
  auto* instance = dynamic_cast<CICalendarComponentRecur*>(
      calendar.GetVEvents().Find(CICalendarComponentRecur::MakeInstanceKey("own", "20000101T120000")));
  auto* todo = dynamic_cast<CICalendarComponentRecur*>(calendar.GetVToDos().Find("u:todo"));
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(todo, nullptr);
  ASSERT_NE(instance->GetMaster(), instance);
  // 13:00 five hours east, for the master's hour.
  EXPECT_EQ(instance->GetStart().GetPosixTime(), kStartAtPlus5 + 3 * 3600);
  EXPECT_EQ(instance->GetEnd().GetPosixTime(), kStartAtPlus5 + 4 * 3600);
  EXPECT_EQ(todo->GetStart().GetPosixTime(), kStartAtPlus5);
  EXPECT_TRUE(todo->HasEnd());
  EXPECT_EQ(todo->GetEnd().GetPosixTime(), kEndUTC);
}

// Another calendar stored the TZID first with another offset: a calendar that defines the
// TZID itself still uses its own definition, while one that only names it gets the store's.
TEST(OwnZones, ACalendarUsesItsOwnZoneOverAnotherCalendarsDefinition) {
  const Reading other = Read(CalendarOf(FixedZone("OwnZones/Shared", "+1200") + EventIn("OwnZones/Shared")));
  // 10:00 twelve hours east is 22:00 UTC the day before; the end lies after it.
  EXPECT_EQ(other.start, kStartAtPlus5 - 7 * 3600);

  const Reading own = Read(CalendarOf(FixedZone("OwnZones/Shared", "+0500") + EventIn("OwnZones/Shared")));
  EXPECT_EQ(own.start, kStartAtPlus5);
  EXPECT_EQ(own.end, kEndUTC);
  EXPECT_EQ(own.instances, HoursFrom(kStartAtPlus5, 20));

  // Named only, the TZID is the store's: the first definition, twelve hours east.
  const Reading named = Read(CalendarOf(EventIn("OwnZones/Shared")));
  EXPECT_EQ(named.start, other.start);
  EXPECT_EQ(named.instances, other.instances);
}

// The heap that the store's zones hold stays within its bound however many zone-heavy
// calendars come: zones of bare elements hold many times their text in heap, so a bound on
// their text alone lets the store grow far past it.
TEST(OwnZones, TheStoreIsBoundedByTheHeapItsZonesHold) {
  const std::size_t limit = CICalendar::GetTimezoneStoreMemoryLimit();
  CICalendar::SetTimezoneStoreMemoryLimit(4u << 20);
  int made = 0;
  // Each calendar: 20 zones of 100 bare elements, about 60 KB of text and 1.6 MB of heap.
  auto readZoneHeavyCalendars = [&made](int count) {
    for (int c = 0; c < count; ++c, ++made) {
      std::string body;
      for (int z = 0; z < 20; ++z) {
        body += "BEGIN:VTIMEZONE\r\nTZID:OwnZones/Bare" + std::to_string(made) + "-" + std::to_string(z) + "\r\n";
        for (int e = 0; e < 100; ++e) body += "BEGIN:STANDARD\r\nEND:STANDARD\r\n";
        body += "END:VTIMEZONE\r\n";
      }
      CICalendar calendar;
      ASSERT_TRUE(ParseText(calendar, CalendarOf(body)));
    }
  };
  const std::size_t before = iCalTest::HeapBytesInUse();
  const int n = 6;
  readZoneHeavyCalendars(n);
  const std::size_t afterN = iCalTest::HeapBytesInUse() - before;
  readZoneHeavyCalendars(3 * n);
  const std::size_t after4N = iCalTest::HeapBytesInUse() - before;
  RecordProperty("heap_after_n", std::to_string(afterN));
  RecordProperty("heap_after_4n", std::to_string(after4N));
  // Full after the first calendars: the later ones add nothing.
  EXPECT_LT(after4N, afterN + afterN / 4) << afterN << " then " << after4N;
  // The measure follows the heap: what is held stays near the bound.
  EXPECT_LT(after4N, std::size_t{8} << 20) << after4N;
  EXPECT_LE(CICalendar::GetTimezoneStoreMemory(), CICalendar::GetTimezoneStoreMemoryLimit());
  CICalendar::SetTimezoneStoreMemoryLimit(limit);
}

// The store's measure of a zone is at least the heap the stored zone holds, whatever the zone
// is mostly made of.
TEST(OwnZones, TheStoresMeasureOfAZoneCoversItsHeap) {
  auto repeat = [](const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
  };
  std::string dates = "RDATE:19800101T000000";
  for (int i = 0; i < 2000; ++i) dates += ",19800101T000000";
  const std::string element = "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n";
  const struct {
    const char* shape;
    std::string inner;
  } cases[] = {
      {"bare elements", repeat("BEGIN:STANDARD\r\nEND:STANDARD\r\n", 2000)},
      {"names", element + repeat("TZNAME:N\r\n", 2000) + "END:STANDARD\r\n"},
      {"one date a line", element + repeat("RDATE:19800101T000000\r\n", 2000) + "END:STANDARD\r\n"},
      {"a list of dates", element + dates + "\r\nEND:STANDARD\r\n"},
      {"rules", element + repeat("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n", 2000) + "END:STANDARD\r\n"},
      {"whole elements", repeat("BEGIN:DAYLIGHT\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                                "TZNAME:CEST\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n", 500)},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const std::string text =
        CalendarOf("BEGIN:VTIMEZONE\r\nTZID:OwnZones/Shape" + std::to_string(made++) + "\r\n" + c.inner + "END:VTIMEZONE\r\n");
    const std::size_t measuredBefore = CICalendar::GetTimezoneStoreMemory();
    const std::size_t heapBefore = iCalTest::HeapBytesInUse();
    {
      CICalendar calendar;
      ASSERT_TRUE(ParseText(calendar, text));
    }
    const std::size_t held = iCalTest::HeapBytesInUse() - heapBefore;
    const std::size_t measured = CICalendar::GetTimezoneStoreMemory() - measuredBefore;
    EXPECT_GT(measured, 0u);
    EXPECT_GE(measured, held);
  }
}
