// Calendars of unusual or hostile shape, built by small generators: many instances of a
// master with many dates, many masters of one UID, stray and nested BEGIN and END lines,
// components without UID, and time zones that must not carry one user's text into another
// user's calendar. Each shape is read at a size N and at 4N: work and memory must grow about
// four times, not sixteen.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentDB.h"
#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarRecurrenceSet.h"
#include "CICalendar/CICalendarVTimezone.h"
#include "CalendarTestSupport.h"
#include "ComponentTestSupport.h"
#include "GrowthTestSupport.h"

using iCal::CICalendar;
using iCal::CICalendarComponent;
using iCal::CICalendarComponentDB;
using iCal::CICalendarComponentRecur;
using iCalTest::ParseText;
using iCalTest::Written;

namespace {

std::string Date(int day) {
  // Consecutive days from 2024-01-01, as a UTC date-time.
  const int64_t seconds = 1704067200LL + int64_t(day) * 86400 + 36000;
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  gmtime_r(&t, &parts);
  char text[80];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

std::string Calendar(const std::string& body) { return "BEGIN:VCALENDAR\r\n" + body + "END:VCALENDAR\r\n"; }

// One master with `dates` RDATE lines and `instances` overriding instances that each hold an
// EXDATE of their own.
std::string ManyInstancesOfManyDates(int dates, int instances) {
  std::string body = "BEGIN:VEVENT\r\nUID:m\r\nDTSTART:" + Date(0) + "\r\nSUMMARY:master\r\n";
  for (int i = 0; i < dates; ++i) body += "RDATE:" + Date(i + 1) + "\r\n";
  body += "END:VEVENT\r\n";
  for (int i = 0; i < instances; ++i)
    body += "BEGIN:VEVENT\r\nUID:m\r\nRECURRENCE-ID:" + Date(i + 1) + "\r\nEXDATE:" + Date(dates + i + 2) +
            "\r\nEND:VEVENT\r\n";
  return Calendar(body);
}

// `count` instances of one UID, then `count` masters of it with rising SEQUENCE.
std::string ManyMastersOfOneUID(int count) {
  std::string body;
  for (int i = 0; i < count; ++i)
    body += "BEGIN:VEVENT\r\nUID:u\r\nRECURRENCE-ID:" + Date(i) + "\r\nEND:VEVENT\r\n";
  for (int i = 0; i < count; ++i)
    body += "BEGIN:VEVENT\r\nUID:u\r\nSEQUENCE:" + std::to_string(i) + "\r\nDTSTART:" + Date(0) +
            "\r\nDTEND:" + Date(1) + "\r\nSUMMARY:master " + std::to_string(i) + "\r\nEND:VEVENT\r\n";
  return Calendar(body);
}

// `depth` VEVENTs, each begun inside the one before.
std::string NestedEvents(int depth) {
  std::string body;
  for (int i = 0; i < depth; ++i) body += "BEGIN:VEVENT\r\nUID:n" + std::to_string(i) + "\r\n";
  for (int i = 0; i < depth; ++i) body += "END:VEVENT\r\n";
  return Calendar(body);
}

std::string EventsWithoutUID(int count) {
  std::string body;
  for (int i = 0; i < count; ++i)
    body += "BEGIN:VEVENT\r\nDTSTART:" + Date(i) + "\r\nSUMMARY:e" + std::to_string(i) + "\r\nEND:VEVENT\r\n";
  return Calendar(body);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Empty when every BEGIN line of the text is closed by the END line of the same name, in
// order, the whole text being one VCALENDAR; else what went wrong. Names are compared in
// upper case, as other readers compare them.
std::string Unbalanced(const std::string& text) {
  std::vector<std::string> open;
  int blocks = 0;
  for (const std::string& line : Lines(text)) {
    std::string upper = line;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t colon = upper.find_first_of(":;");
    const std::string name = upper.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : upper.substr(upper.find(':') + 1);
    if (name == "BEGIN") {
      if (open.empty()) ++blocks;
      open.push_back(value);
    } else if (name == "END") {
      if (open.empty() || open.back() != value) return "unmatched " + line;
      open.pop_back();
    } else if (open.empty()) {
      return "outside every block: " + line;
    }
  }
  if (!open.empty()) return "not closed: " + open.back();
  return blocks == 1 ? "" : "blocks: " + std::to_string(blocks);
}

// Reading and writing the shape at 4n takes well under sixteen times what it takes at n (the
// best of three runs each, in processor time, with a little room for very short runs).
void ExpectReadAndWriteGrowLinearly(std::string (*shape)(int), int n) {
  auto seconds = [shape](int size) {
    const std::string text = shape(size);
    return iCalTest::BestThreadSeconds([&text] {
      CICalendar calendar;
      ParseText(calendar, text);
      Written(calendar);
    });
  };
  const double one = seconds(n);
  const double four = seconds(4 * n);
  EXPECT_LT(four, 8.0 * one + 0.02) << "N: " << one << " s, 4N: " << four << " s";
}

CICalendarComponentRecur& Recur(CICalendarComponent* component) {
  return *dynamic_cast<CICalendarComponentRecur*>(component);
}

}  // namespace

// Instances of a master with many dates hold nothing of the master's dates until their own
// set is asked for, so memory grows with the text.
TEST(CalendarShapes, InstancesOfAMasterWithManyDatesTakeMemoryInProportionToTheText) {
  auto held = [](int n) {
    return iCalTest::HeapBytesHeldBy([n](const std::function<void()>& probe) {
      CICalendar calendar;
      ASSERT_TRUE(ParseText(calendar, ManyInstancesOfManyDates(200 * n, 20 * n)));
      ASSERT_EQ(calendar.GetVEvents().size(), std::size_t(20 * n + 1));
      probe();
    });
  };
  const std::size_t one = held(1);
  const std::size_t four = held(4);
  EXPECT_LT(double(four), 8.0 * double(one)) << "N: " << one << " bytes, 4N: " << four << " bytes";
}

TEST(CalendarShapes, AnInstancesSetIsItsOwnAndItsMastersWhenAskedFor) {
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, ManyInstancesOfManyDates(30, 3)));
  const auto& master = Recur(calendar.GetVEvents().Find("u:m"));
  ASSERT_NE(master.GetRecurrenceSet(), nullptr);
  EXPECT_EQ(master.GetRecurrenceSet()->GetDates().size(), 30u);
  for (const auto& entry : calendar.GetVEvents()) {
    if (entry.first == "u:m") continue;
    SCOPED_TRACE(entry.first);
    const auto& instance = Recur(entry.second.get());
    EXPECT_EQ(instance.GetMaster(), &master);
    const iCal::CICalendarRecurrenceSet* set = instance.GetRecurrenceSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetDates().size(), 30u);  // the master's
    EXPECT_EQ(set->GetExdates().size(), 2u);  // its own, read once on its own and once through
    // A copy of the instance reads the same set.
    std::unique_ptr<CICalendarComponent> copy = instance.Clone();
    ASSERT_NE(Recur(copy.get()).GetRecurrenceSet(), nullptr);
    EXPECT_EQ(Recur(copy.get()).GetRecurrenceSet()->GetDates().size(), 30u);
  }
  // Masters take none of their instances' dates.
  EXPECT_TRUE(master.GetRecurrenceSet()->GetExdates().empty());
}

// Many masters of one UID with rising SEQUENCE, after many instances: each master replaces
// the last, and the instances are linked to the final one once, not once per master.
TEST(CalendarShapes, ManyMastersOfOneUIDTakeTimeInProportionToTheText) {
  ExpectReadAndWriteGrowLinearly(&ManyMastersOfOneUID, 250);
}

// Linking once at the end of the read leaves every component as linking at once would: a
// database filled component by component is the reference.
TEST(CalendarShapes, LinkingAtTheEndOfTheReadEndsAsLinkingAtOnce) {
  const std::string body =
      // An instance before any master, one that a higher SEQUENCE replaces, one that an equal
      // SEQUENCE does not.
      "BEGIN:VEVENT\r\nUID:a\r\nRECURRENCE-ID:20240102T100000Z\r\nSUMMARY:own\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:a\r\nRECURRENCE-ID:20240103T100000Z\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:a\r\nSEQUENCE:2\r\nDTSTART:20240101T100000Z\r\nDURATION:PT1H\r\nSUMMARY:first\r\n"
      "RRULE:FREQ=DAILY;COUNT=5\r\nEND:VEVENT\r\n"
      // Without a SEQUENCE of its own the stored instance carries its master's 2: a
      // replacement with SEQUENCE 1 is refused, one with 3 is taken.
      "BEGIN:VEVENT\r\nUID:a\r\nRECURRENCE-ID:20240103T100000Z\r\nSEQUENCE:1\r\nSUMMARY:refused\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:a\r\nRECURRENCE-ID:20240102T100000Z\r\nSEQUENCE:3\r\nSUMMARY:taken\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:a\r\nSEQUENCE:5\r\nDTSTART:20240101T120000Z\r\nDURATION:PT2H\r\nSUMMARY:final\r\n"
      "RRULE:FREQ=DAILY;COUNT=7\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:a\r\nSEQUENCE:4\r\nSUMMARY:too old\r\nEND:VEVENT\r\n"
      // An instance after its master, and one whose master never comes.
      "BEGIN:VEVENT\r\nUID:a\r\nRECURRENCE-ID:20240104T100000Z\r\nEXDATE:20240105T120000Z\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:b\r\nRECURRENCE-ID:20240104T100000Z\r\nEND:VEVENT\r\n"
      "BEGIN:VTODO\r\nUID:t\r\nRECURRENCE-ID:20240104T100000Z\r\nEND:VTODO\r\n"
      "BEGIN:VTODO\r\nUID:t\r\nDTSTART:20240101T100000Z\r\nDUE:20240101T110000Z\r\nEND:VTODO\r\n";
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, Calendar(body)));

  CICalendarComponentDB events, todos;
  for (auto& component : comptest::ReadAll(body)) {
    CICalendarComponentDB& db = component->GetKind() == iCal::eComponentVToDo ? todos : events;
    db.AddComponent(component);
  }
  auto describe = [](const CICalendarComponentDB& db) {
    std::string text;
    for (const auto& entry : db) {
      const auto& recur = Recur(entry.second.get());
      const iCal::CICalendarRecurrenceSet* set = recur.GetRecurrenceSet();
      text += entry.first + " master=" + recur.GetMaster()->GetDBKey() + " seq=" +
              std::to_string(recur.GetSequence()) + " summary=" + recur.GetSummary() + " start=" +
              recur.GetStart().GetText() + " end=" + recur.GetEnd().GetText() + " rules=" +
              std::to_string(set ? set->GetRules().size() : 0) + " exdates=" +
              std::to_string(set ? set->GetExdates().size() : 0) + "\n";
    }
    return text;
  };
  EXPECT_EQ(describe(calendar.GetVEvents()), describe(events));
  EXPECT_EQ(describe(calendar.GetVToDos()), describe(todos));
  EXPECT_EQ(describe(calendar.GetVEvents()),
            "r:a20240102T100000Z master=u:a seq=3 summary=taken start=20240102T100000Z end=20240102T120000Z "
            "rules=0 exdates=0\n"
            "r:a20240103T100000Z master=u:a seq=5 summary=final start=20240103T100000Z end=20240103T120000Z "
            "rules=0 exdates=0\n"
            "r:a20240104T100000Z master=u:a seq=5 summary=final start=20240104T100000Z end=20240104T120000Z "
            "rules=1 exdates=2\n"
            // Never linked: no timing from a RECURRENCE-ID.
            "r:b20240104T100000Z master=r:b20240104T100000Z seq=0 summary= start=19700101T000000 "
            "end=19700101T000000 rules=0 exdates=0\n"
            "u:a master=u:a seq=5 summary=final start=20240101T120000Z end=20240101T140000Z rules=1 exdates=0\n");
}

// Stray BEGIN and END lines are never held, so whatever is read, what is written nests.
TEST(CalendarShapes, WrittenCalendarsHaveBalancedBeginAndEndLines) {
  const struct {
    const char* name;
    std::string text;
    const char* written;  // the components and properties after the calendar's own three
  } cases[] = {
      {"misspelt end of the calendar",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\nEND:VCALENDARD\r\n",
       "BEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\n"},
      {"unknown component at calendar level",
       "BEGIN:VCALENDAR\r\nBEGIN:VAVAILABILITY\r\nX-A:1\r\nEND:VAVAILABILITY\r\nEND:VCALENDAR\r\n",
       "BEGIN:VAVAILABILITY\r\nX-A:1\r\nEND:VAVAILABILITY\r\n"},
      {"unknown component inside an event",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nBEGIN:VLOCATION\r\nX-B:1\r\nEND:VLOCATION\r\nEND:VEVENT\r\n"
       "END:VCALENDAR\r\n",
       "BEGIN:VEVENT\r\nUID:a\r\nBEGIN:VLOCATION\r\nX-B:1\r\nEND:VLOCATION\r\nEND:VEVENT\r\n"},
      {"alarm inside an alarm",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\nBEGIN:VALARM\r\nEND:VALARM\r\n"
       "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       "BEGIN:VEVENT\r\nUID:a\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\nEND:VALARM\r\nEND:VEVENT\r\n"},
      {"names in other cases and with parameters",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nbegin:vevent\r\nEnd;X=1:VEVENT\r\nEND:VEVENT\r\nend:vcalendar\r\n"
       "END:VCALENDAR\r\n",
       "BEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\n"},
      {"end of the calendar inside an event, then a second calendar",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nEND:VCALENDAR\r\nBEGIN:VCALENDAR\r\nEND:VEVENT\r\n"
       "END:VCALENDAR\r\n",
       "BEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\n"},
      {"events nested ten deep", NestedEvents(10), "BEGIN:VEVENT\r\nUID:n0\r\nUID:n1\r\nUID:n2\r\nUID:n3\r\n"
                                                     "UID:n4\r\nUID:n5\r\nUID:n6\r\nUID:n7\r\nUID:n8\r\nUID:n9\r\n"
                                                     "END:VEVENT\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CICalendar calendar;
    ParseText(calendar, c.text);
    const std::string written = Written(calendar);
    EXPECT_EQ(Unbalanced(written), "");
    EXPECT_EQ(written,
              std::string("BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\nPRODID:-//Torvik//Torvik Calendar Backup//EN\r\n"
                          "VERSION:2.0\r\n") +
                  c.written + "END:VCALENDAR\r\n");
  }
}

TEST(CalendarShapes, DeeplyNestedEventsAreWrittenBalancedInTimeInProportionToTheText) {
  for (int depth : {1000, 4000}) {
    CICalendar calendar;
    ASSERT_TRUE(ParseText(calendar, NestedEvents(depth)));
    const std::string written = Written(calendar);
    EXPECT_EQ(Unbalanced(written), "") << depth;
    EXPECT_EQ(calendar.GetProperties().size(), 3u) << depth;
  }
  ExpectReadAndWriteGrowLinearly(&NestedEvents, 5000);
}

// Every event without UID is kept and written where it was read, however many there are.
TEST(CalendarShapes, EventsWithoutUIDAreAllKeptInReadingOrder) {
  for (int count : {128, 512}) {
    CICalendar calendar;
    ASSERT_TRUE(ParseText(calendar, EventsWithoutUID(count)));
    ASSERT_EQ(calendar.GetVEvents().size(), std::size_t(count));
    int expected = 0;
    for (const auto& entry : calendar.GetVEvents())
      EXPECT_EQ(Recur(entry.second.get()).GetSummary(), "e" + std::to_string(expected++));
  }
  ExpectReadAndWriteGrowLinearly(&EventsWithoutUID, 2000);
}

// Components with a UID among them are kept and ordered as before: instances first, then the
// masters by UID; those without UID stand where a master without UID always stood.
TEST(CalendarShapes, EventsWithAndWithoutUIDKeepTheirPlaces) {
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, Calendar("BEGIN:VEVENT\r\nUID:z\r\nEND:VEVENT\r\n"
                                           "BEGIN:VEVENT\r\nSUMMARY:first\r\nEND:VEVENT\r\n"
                                           "BEGIN:VEVENT\r\nUID:z\r\nRECURRENCE-ID:20240101T000000Z\r\nEND:VEVENT\r\n"
                                           "BEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\n"
                                           "BEGIN:VEVENT\r\nSUMMARY:second\r\nEND:VEVENT\r\n")));
  std::vector<std::string> order;
  for (const auto& entry : calendar.GetVEvents()) {
    const auto& recur = Recur(entry.second.get());
    order.push_back(recur.GetUID().empty() ? recur.GetSummary() : entry.first);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"r:z20240101T000000Z", "first", "second", "u:a", "u:z"}));
}

namespace {

// A VTIMEZONE of this TZID with text of every kind around its definition.
std::string ChattyZone(const std::string& tzid, const std::string& secret) {
  return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nX-LIC-LOCATION:" + secret + "\r\nLAST-MODIFIED:20240101T000000Z\r\n"
         "TZURL:http://example.com/" + secret + "\r\nX-VEZIDIZE-PRIVATE-ETAG:" + secret + "\r\n"
         "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
         "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME;X-NOTE=" + secret + ":CET\r\nCOMMENT:" + secret + "\r\n"
         "X-SECRET:" + secret + "\r\nEND:STANDARD\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
         "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nRDATE;VALUE=DATE-TIME:19800406T020000\r\n"
         "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

std::string EventIn(const std::string& tzid) {
  return "BEGIN:VEVENT\r\nUID:e\r\nDTSTART;TZID=" + tzid + ":20240701T120000\r\nEND:VEVENT\r\n";
}

}  // namespace

// A zone first read in one user's calendar reaches another user's calendar with its
// definition only; the first calendar keeps all of its own text.
TEST(CalendarShapes, AZoneFromTheStoreCarriesNoTextOfTheCalendarItCameFrom) {
  const std::string tzid = "Shapes/Chatty";
  CICalendar first;
  ASSERT_TRUE(ParseText(first, Calendar(ChattyZone(tzid, "user12") + EventIn(tzid))));
  const std::string own = Written(first);
  EXPECT_NE(own.find("X-SECRET:user12"), std::string::npos);
  EXPECT_NE(own.find("COMMENT:user12"), std::string::npos);

  CICalendar second;
  ASSERT_TRUE(ParseText(second, Calendar(EventIn(tzid))));
  EXPECT_EQ(Written(second),
            "BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\nPRODID:-//Torvik//Torvik Calendar Backup//EN\r\nVERSION:2.0\r\n"
            "BEGIN:VTIMEZONE\r\nTZID:Shapes/Chatty\r\n"
            "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRDATE:19800406T020000\r\n"
            "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nTZNAME:CEST\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
            "END:DAYLIGHT\r\n"
            "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nTZNAME:CET\r\n"
            "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
            "BEGIN:VEVENT\r\nDTSTART;TZID=Shapes/Chatty:20240701T120000\r\nUID:e\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  std::ostringstream forCache;
  second.Generate(forCache, true);
  EXPECT_EQ(forCache.str().find("user12"), std::string::npos);
  // The stored definition still converts: summer time in this zone is two hours east.
  const auto& event = Recur(second.GetVEvents().Find("u:e"));
  iCal::CICalendarDateTime utc = event.GetStart();
  EXPECT_EQ(utc.GetPosixTime(), 1719828000);
}

// The store keeps zones up to a bound on their text as well as on their number: zones with
// long texts do not make it grow past the bound, however many new TZIDs come.
TEST(CalendarShapes, TheZoneStoreIsBoundedByTheSizeOfItsZones) {
  const std::size_t byteLimit = CICalendar::GetTimezoneStoreByteLimit();
  const std::size_t held = CICalendar::GetTimezoneStoreBytes();
  CICalendar::SetTimezoneStoreByteLimit(held + 6000);
  auto zoneOf = [](const std::string& tzid, int names) {
    std::string zone = "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                       "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n";
    for (int i = 0; i < names; ++i) zone += "TZNAME:Name" + std::to_string(i) + "\r\n";
    return zone + "END:STANDARD\r\nEND:VTIMEZONE\r\n";
  };
  std::string body;
  // About 1.6 KB each; the store takes a calendar's zones in the order of their TZIDs.
  for (int i = 10; i < 50; ++i) body += zoneOf("Shapes/Big" + std::to_string(i), 100);
  body += zoneOf("Shapes/Small", 1);
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, Calendar(body)));
  const std::size_t after = CICalendar::GetTimezoneStoreBytes();
  CICalendar::SetTimezoneStoreByteLimit(byteLimit);
  EXPECT_EQ(calendar.GetVTimezones().size(), 41u);  // the calendar keeps all of its own
  EXPECT_LE(after, held + 6000);
  EXPECT_GT(after, held + 4000);  // three big zones fit
  EXPECT_NE(CICalendar::FindStoredTimezone("Shapes/Big12"), nullptr);
  EXPECT_EQ(CICalendar::FindStoredTimezone("Shapes/Big13"), nullptr);
  // A small zone after the big ones still fits.
  EXPECT_NE(CICalendar::FindStoredTimezone("Shapes/Small"), nullptr);
}
