// The calendar: reading a stream (states, validation, refused and unfinished components),
// writing it back byte for byte, the time-zone store and the registry.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarVEvent.h"
#include "CICalendar/CICalendarVTimezone.h"
#include "CalendarTestSupport.h"

using iCal::CICalendar;
using iCal::CICalendarComponent;
using iCalTest::Crlf;
using iCalTest::ParseText;
using iCalTest::Written;

namespace {

// The header of every written calendar: the three default properties in name order. The PRODID
// here replaces any PRODID that was read, and VERSION is always written as 2.0.
const char kHead[] = "BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\nPRODID:-//Torvik//Torvik Calendar Backup//EN\r\nVERSION:2.0\r\n";
const char kTail[] = "END:VCALENDAR\r\n";

// Names of the properties the calendar holds, in order.
std::vector<std::string> Names(const CICalendar& calendar) {
  // Each held property adds one entry, so a repeated name appears once per property. The order is
  // the store's own, which the tests expect to be sorted byte-wise by name.
  std::vector<std::string> names;
  for (const auto& entry : calendar.GetProperties()) names.push_back(entry.first);
  return names;
}

}  // namespace

// Reference numbers are handed out in order of construction and unregistered when the calendar is
// destroyed.
TEST(Calendar, FirstCalendarOfACallerIsNumberTwo) {
  // The store took 1 before any caller's calendar; later calendars count on from there.
  CICalendar calendar;
  // GE rather than EQ, because calendars built by earlier tests in the same process have already
  // taken numbers.
  EXPECT_GE(calendar.GetRef(), 2u);
  EXPECT_EQ(CICalendar::GetTimezoneStore().GetRef(), 1u);
  EXPECT_EQ(CICalendar::FindCalendar(calendar.GetRef()), &calendar);
  // Declared outside the block so that the number can still be looked up after its calendar is
  // gone.
  uint32_t ref = 0;
  {
    CICalendar gone;
    ref = gone.GetRef();
    // Numbering is consecutive: a calendar built next gets the previous number plus one.
    EXPECT_EQ(ref, calendar.GetRef() + 1);
  }
  // Once destroyed, the calendar can no longer be found by its number.
  EXPECT_EQ(CICalendar::FindCalendar(ref), nullptr);
}

TEST(Calendar, MinimalCalendarHoldsTheDefaults) {
  CICalendar calendar;
  // Only VERSION is read, yet CALSCALE and PRODID are also held. The calendar starts with all
  // three defaults, so writing gives exactly kHead plus kTail.
  EXPECT_TRUE(ParseText(calendar, Crlf({"BEGIN:VCALENDAR", "VERSION:2.0", "END:VCALENDAR"})));
  EXPECT_EQ(Names(calendar), (std::vector<std::string>{"CALSCALE", "PRODID", "VERSION"}));
  EXPECT_EQ(Written(calendar), std::string(kHead) + kTail);
}

TEST(Calendar, StreamWithoutCalendarYieldsFalse) {
  CICalendar calendar;
  // Components outside a VCALENDAR block are not kept, and Parse reports false when no block was
  // seen.
  EXPECT_FALSE(ParseText(calendar, Crlf({"BEGIN:VEVENT", "UID:x", "END:VEVENT"})));
  EXPECT_TRUE(calendar.GetVEvents().empty());
  std::istringstream failed("BEGIN:VCALENDAR\r\n");
  // A stream already in the failed state yields no lines, so Parse gives false even though the
  // text begins a calendar.
  failed.setstate(std::ios::failbit);
  EXPECT_FALSE(calendar.Parse(failed));
  // Both failed reads leave the three default properties in place.
  EXPECT_EQ(Names(calendar).size(), 3u);
}

TEST(Calendar, RefusedVersionOrCalscaleEndsTheRead) {
  struct Case {
    const char* line;
  } cases[] = {{"VERSION:1.0"}, {"CALSCALE;VALUE=INTEGER:5"}, {"CALSCALE:JULIAN"}};
  for (const Case& c : cases) {
    CICalendar calendar;
    // Each refused line sits between one finished event and a second. The read stops at that line
    // and returns false. Only the first event survives, and X-LOST after it is never read, so the
    // properties stay at the three defaults.
    EXPECT_FALSE(ParseText(calendar, Crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:kept", "END:VEVENT", c.line,
                                           "BEGIN:VEVENT", "UID:lost", "END:VEVENT", "X-LOST:1", "END:VCALENDAR"})))
        << c.line;
    EXPECT_EQ(calendar.GetVEvents().size(), 1u);
    // A component filed by its UID has the key "u:" followed by the UID.
    EXPECT_NE(calendar.GetVEvents().Find("u:kept"), nullptr);
    EXPECT_EQ(Names(calendar).size(), 3u);
  }
}

TEST(Calendar, InputPropertiesAndNamesKeepTheirCase) {
  CICalendar calendar;
  // PRODID is read but replaced on writing. The lower-case "version" is a property distinct from
  // VERSION.
  ASSERT_TRUE(ParseText(calendar, Crlf({"BEGIN:VCALENDAR", "PRODID:-//Other//Thing//EN", "version:9", "METHOD:PUBLISH",
                                        "X-WR-CALNAME:Work", "X-WR-CALDESC:Desk", "END:VCALENDAR"})));
  // Sorted byte-wise, so "version" comes after every upper-case name.
  EXPECT_EQ(Names(calendar),
            (std::vector<std::string>{"CALSCALE", "METHOD", "PRODID", "VERSION", "X-WR-CALDESC", "X-WR-CALNAME", "version"}));
  // The name and description come from X-WR-CALNAME and X-WR-CALDESC.
  EXPECT_EQ(calendar.GetName(), "Work");
  EXPECT_EQ(calendar.GetDescription(), "Desk");
  EXPECT_EQ(Written(calendar), "BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\n"
                               "PRODID:-//Torvik//Torvik Calendar Backup//EN\r\nVERSION:2.0\r\nX-WR-CALDESC:Desk\r\n"
                               "X-WR-CALNAME:Work\r\nversion:9\r\nEND:VCALENDAR\r\n");
}

TEST(Calendar, EmbeddedComponentsAndTheirParents) {
  CICalendar calendar;
  // The VALARM inside the VJOURNAL is dropped. In the VEVENT, the alarm nested in an alarm is
  // merged into its outer alarm. X-AFTER, read after the nested alarm, still belongs to the event.
  ASSERT_TRUE(ParseText(calendar, Crlf({
      "BEGIN:VCALENDAR",
      "BEGIN:VJOURNAL", "UID:j", "BEGIN:VALARM", "ACTION:DISPLAY", "END:VALARM", "END:VJOURNAL",
      "BEGIN:VEVENT", "UID:e", "BEGIN:VALARM", "ACTION:AUDIO", "BEGIN:VALARM", "X-INNER:1", "END:VALARM",
      "X-AFTER:1", "END:VEVENT",
      "BEGIN:X-THING", "X-IN:1", "END:X-THING",
      "END:VCALENDAR"})));
  ASSERT_NE(calendar.GetVJournals().Find("u:j"), nullptr);
  EXPECT_FALSE(calendar.GetVJournals().Find("u:j")->HasEmbeddedComponents());
  CICalendarComponent* event = calendar.GetVEvents().Find("u:e");
  ASSERT_NE(event, nullptr);
  // Only one embedded component, because the inner VALARM did not become a second one.
  ASSERT_EQ(event->GetEmbeddedComponents().size(), 1u);
  // The begin and end lines of the nested alarm are not held; its other lines stay where
  // they were read. The component of an unknown kind is held whole by the calendar, as text.
  EXPECT_EQ(Names(calendar), (std::vector<std::string>{"CALSCALE", "PRODID", "VERSION"}));
  // Order on writing: the calendar's properties, then the unknown component, then events, then
  // journals. Inside the event its sorted properties (UID before X-AFTER) come before the alarm,
  // which holds both ACTION and X-INNER.
  EXPECT_EQ(Written(calendar),
            "BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\n"
            "PRODID:-//Torvik//Torvik Calendar Backup//EN\r\nVERSION:2.0\r\nBEGIN:X-THING\r\nX-IN:1\r\nEND:X-THING\r\n"
            "BEGIN:VEVENT\r\nUID:e\r\nX-AFTER:1\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\nX-INNER:1\r\n"
            "END:VALARM\r\nEND:VEVENT\r\nBEGIN:VJOURNAL\r\nUID:j\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n");
}

TEST(Calendar, UnfinishedComponentsAreDiscarded) {
  CICalendar calendar;
  // The second event meets its END while its VALARM is still open. That event is dropped whole,
  // yet the read still succeeds and the first event is kept.
  EXPECT_TRUE(ParseText(calendar, Crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:done", "END:VEVENT", "BEGIN:VEVENT",
                                        "UID:open", "BEGIN:VALARM", "ACTION:DISPLAY", "END:VEVENT", "END:VCALENDAR"})));
  EXPECT_EQ(calendar.GetVEvents().size(), 1u);
  EXPECT_NE(calendar.GetVEvents().Find("u:done"), nullptr);
  CICalendar truncated;
  // The text stops in the middle of a line with no END lines at all. Parse still returns true, but
  // the open event is not kept.
  EXPECT_TRUE(ParseText(truncated, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:cut\r\nSUMMARY:no en"));
  EXPECT_TRUE(truncated.GetVEvents().empty());
}

TEST(Calendar, TwoCalendarBlocksInOneStream) {
  CICalendar calendar;
  // The second VCALENDAR, after text that is not part of any block, is read into the same
  // calendar.
  ASSERT_TRUE(ParseText(calendar, Crlf({"BEGIN:VCALENDAR", "X-WR-CALNAME:first", "BEGIN:VTODO", "UID:a", "END:VTODO",
                                        "END:VCALENDAR", "junk between", "BEGIN:VCALENDAR", "X-WR-CALNAME:second",
                                        "BEGIN:VTODO", "UID:b", "END:VTODO", "END:VCALENDAR"})));
  // The to-dos of both blocks add up to 2.
  EXPECT_EQ(calendar.GetVToDos().size(), 2u);
  // GetName answers with the first block's name, while both X-WR-CALNAME properties are kept.
  EXPECT_EQ(calendar.GetName(), "first");
  EXPECT_EQ(calendar.GetProperties().count("X-WR-CALNAME"), 2u);
}

// A whole calendar: properties sorted by name, VTIMEZONEs first, instances before masters,
// the private cache texts only when asked for, long lines folded.
TEST(Calendar, WholeCalendarIsWrittenByteForByte) {
  // The input is out of order: the zone comes after the events, the master before its instance,
  // and properties are unsorted. It also carries a private cache property and a DESCRIPTION longer
  // than one line.
  const std::string input = Crlf({
      "BEGIN:VCALENDAR", "PRODID:-//Example//Example//EN", "VERSION:2.0", "X-WR-CALNAME:Team",
      "BEGIN:VTODO", "UID:todo-1", "SUMMARY:Write report", "DUE;VALUE=DATE:20240110", "END:VTODO",
      "BEGIN:VEVENT", "UID:ev-1", "SUMMARY:Weekly", "DTSTART;TZID=Europe/Test:20240105T100000",
      "DTEND;TZID=Europe/Test:20240105T110000", "RRULE:FREQ=WEEKLY;BYDAY=FR", "X-VEZIDIZE-PRIVATE-ETAG:\"42\"",
      "BEGIN:VALARM", "TRIGGER:-PT15M", "ACTION:DISPLAY", "DESCRIPTION:Soon", "END:VALARM", "END:VEVENT",
      "BEGIN:VEVENT", "UID:ev-1", "RECURRENCE-ID;TZID=Europe/Test:20240112T100000", "SUMMARY:Moved",
      "DTSTART;TZID=Europe/Test:20240112T120000", "END:VEVENT",
      "BEGIN:VTIMEZONE", "TZID:Europe/Test", "BEGIN:STANDARD", "DTSTART:19701025T030000", "TZOFFSETFROM:+0200",
      "TZOFFSETTO:+0100", "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "END:STANDARD", "END:VTIMEZONE",
      "BEGIN:VJOURNAL", "UID:j-1", "DESCRIPTION:A long journal entry that goes on well beyond the seventy-five bytes of one line",
      "END:VJOURNAL",
      "END:VCALENDAR"});
  // In the expected text the zone comes first and the instance precedes its master. RRULE parts
  // are reordered (BYDAY before BYMONTH in the zone), and the private property is left out. The
  // folded DESCRIPTION continues with the fold's space followed by the space that came after
  // "seventy-five".
  const std::string expected = Crlf({
      "BEGIN:VCALENDAR", "CALSCALE:GREGORIAN", "PRODID:-//Torvik//Torvik Calendar Backup//EN", "VERSION:2.0",
      "X-WR-CALNAME:Team",
      "BEGIN:VTIMEZONE", "TZID:Europe/Test", "BEGIN:STANDARD", "DTSTART:19701025T030000",
      "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10", "TZOFFSETFROM:+0200", "TZOFFSETTO:+0100", "END:STANDARD",
      "END:VTIMEZONE",
      "BEGIN:VEVENT", "DTSTART;TZID=Europe/Test:20240112T120000", "RECURRENCE-ID;TZID=Europe/Test:20240112T100000",
      "SUMMARY:Moved", "UID:ev-1", "END:VEVENT",
      "BEGIN:VEVENT", "DTEND;TZID=Europe/Test:20240105T110000", "DTSTART;TZID=Europe/Test:20240105T100000",
      "RRULE:FREQ=WEEKLY;BYDAY=FR", "SUMMARY:Weekly", "UID:ev-1",
      "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Soon", "TRIGGER:-PT15M", "END:VALARM", "END:VEVENT",
      "BEGIN:VTODO", "DUE;VALUE=DATE:20240110", "SUMMARY:Write report", "UID:todo-1", "END:VTODO",
      "BEGIN:VJOURNAL", "DESCRIPTION:A long journal entry that goes on well beyond the seventy-five",
      "  bytes of one line", "UID:j-1", "END:VJOURNAL",
      "END:VCALENDAR"});
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, input));
  EXPECT_EQ(Written(calendar), expected);
  // Read again, the written text comes out the same.
  CICalendar again;
  // Reading the written text and writing it again gives the same bytes, so the output is a fixed
  // point.
  ASSERT_TRUE(ParseText(again, expected));
  EXPECT_EQ(Written(again), expected);
  // For a client's cache the private ETAG comes back after the other properties.
  std::ostringstream cache;
  // The second argument asks for the private cache texts. They follow the event's other properties
  // and come before its alarm.
  calendar.Generate(cache, true);
  EXPECT_NE(cache.str().find("UID:ev-1\r\nX-VEZIDIZE-PRIVATE-ETAG:\"42\"\r\nBEGIN:VALARM"), std::string::npos);
}

TEST(Calendar, StoreKeepsTheFirstDefinitionAndFillsLaterCalendars) {
  // The first and second definitions share a TZID but differ in TZOFFSETTO (+0100 versus +0500).
  const char* first = "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Store/First\r\nBEGIN:STANDARD\r\n"
                      "DTSTART:19700101T000000\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nEND:VCALENDAR\r\n";
  const char* second = "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Store/First\r\nBEGIN:STANDARD\r\n"
                       "DTSTART:19700101T000000\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nEND:VCALENDAR\r\n";
  {
    CICalendar a;
    // Calendar a is destroyed at once, yet the zone it read stays in the shared store.
    ASSERT_TRUE(ParseText(a, first));
  }
  CICalendar b;
  ASSERT_TRUE(ParseText(b, second));
  // The store already holds Store/First, so b's definition does not replace it there. b still
  // writes its own copy.
  EXPECT_NE(Written(b).find("TZOFFSETTO:+0500"), std::string::npos);  // b keeps its own
  CICalendar c;
  // c defines no zone itself. It uses one zone known to the store and one that is defined nowhere.
  ASSERT_TRUE(ParseText(c, Crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:u", "DTSTART;TZID=Store/First:20240101T100000",
                                 "DTEND;TZID=Nowhere/Defined:20240101T110000", "END:VEVENT", "END:VCALENDAR"})));
  // Copies in from the store the zones used by c's components. The undefined zone cannot be added,
  // so c ends up with one zone, and it carries the stored +0100 rather than b's +0500.
  c.AddUsedTimezones();
  ASSERT_EQ(c.GetVTimezones().size(), 1u);
  std::ostringstream zone;
  c.GetVTimezones().begin()->second->Generate(zone, false);
  EXPECT_EQ(zone.str(), "BEGIN:VTIMEZONE\r\nTZID:Store/First\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                        "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n");
  // The copy is the calendar's own; the store keeps its component.
  EXPECT_NE(c.GetVTimezones().begin()->second.get(), CICalendar::FindStoredTimezone("Store/First"));
}

TEST(Calendar, GenerateComponentWritesTheComponentWithItsZonesAndInstances) {
  CICalendar calendar;
  // Holds one zone, a master "gc" with a daily rule, one instance of it, and an unrelated event.
  ASSERT_TRUE(ParseText(calendar, Crlf({
      "BEGIN:VCALENDAR", "BEGIN:VTIMEZONE", "TZID:Gc/Zone", "BEGIN:STANDARD", "DTSTART:19700101T000000",
      "TZOFFSETTO:+0200", "END:STANDARD", "END:VTIMEZONE",
      "BEGIN:VEVENT", "UID:gc", "DTSTART;TZID=Gc/Zone:20240101T100000", "RRULE:FREQ=DAILY", "END:VEVENT",
      "BEGIN:VEVENT", "UID:gc", "RECURRENCE-ID;TZID=Gc/Zone:20240102T100000", "SUMMARY:second", "END:VEVENT",
      "BEGIN:VEVENT", "UID:other", "END:VEVENT", "END:VCALENDAR"})));
  std::ostringstream out;
  // Find on "u:gc" yields the master, not the instance.
  calendar.GenerateComponent(out, *calendar.GetVEvents().Find("u:gc"));
  // The output is wrapped in the calendar header and tail, with the used zone, the master and then
  // its instance. The master comes first here, unlike the whole-calendar output, and "other" is
  // left out.
  EXPECT_EQ(out.str(), std::string(kHead) +
                           "BEGIN:VTIMEZONE\r\nTZID:Gc/Zone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                           "TZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                           "BEGIN:VEVENT\r\nDTSTART;TZID=Gc/Zone:20240101T100000\r\nRRULE:FREQ=DAILY\r\nUID:gc\r\nEND:VEVENT\r\n"
                           "BEGIN:VEVENT\r\nRECURRENCE-ID;TZID=Gc/Zone:20240102T100000\r\nSUMMARY:second\r\nUID:gc\r\n"
                           "END:VEVENT\r\n" + kTail);
  std::vector<CICalendarComponent*> instances;
  // Gathers components of the given kind with that UID. The master is not counted, so there is one
  // instance, and the VTODO kind finds none.
  calendar.CollectInstances(iCal::eComponentVEvent, "gc", instances);
  EXPECT_EQ(instances.size(), 1u);
  instances.clear();
  calendar.CollectInstances(iCal::eComponentVToDo, "gc", instances);
  EXPECT_TRUE(instances.empty());
}

TEST(Calendar, MarkChangedRecordsInTheCalendar) {
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, Crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:mc", "SEQUENCE:3", "END:VEVENT",
                                        "END:VCALENDAR"})));
  CICalendarComponent* event = calendar.GetVEvents().Find("u:mc");
  ASSERT_NE(event, nullptr);
  // A freshly parsed calendar is not dirty.
  EXPECT_FALSE(calendar.IsDirty());
  event->MarkChanged();
  // A second call adds no second record for the same key.
  event->MarkChanged();
  EXPECT_TRUE(calendar.IsDirty());
  ASSERT_EQ(calendar.GetChangeRecords().size(), 1u);
  // The record holds 4, while the component's SEQUENCE has gone from the 3 read to 5 after the two
  // calls.
  EXPECT_EQ(calendar.GetChangeRecords().at("u:mc")->mSequence, 4);
  EXPECT_EQ(event->GetSequence(), 5);
}

TEST(Calendar, FullStoreTakesNoMoreZones) {
  // The limit and the current count are saved, because the store is shared across tests.
  const std::size_t limit = CICalendar::GetTimezoneStoreLimit();
  const std::size_t held = CICalendar::GetTimezoneStore().GetVTimezones().size();
  // Room is left for exactly two more zones.
  CICalendar::SetTimezoneStoreLimit(held + 2);
  std::string text = "BEGIN:VCALENDAR\r\n";
  // Five zones are defined, Full/Zone0 to Full/Zone4.
  for (int i = 0; i < 5; ++i)
    text += "BEGIN:VTIMEZONE\r\nTZID:Full/Zone" + std::to_string(i) +
            "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  text += "END:VCALENDAR\r\n";
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, text));
  // The limit is restored straight after the read, so later tests see the original value.
  CICalendar::SetTimezoneStoreLimit(limit);
  EXPECT_EQ(calendar.GetVTimezones().size(), 5u);  // the calendar keeps all of its own
  // Only Zone0 and Zone1 entered the store; Zone2 and later were refused.
  EXPECT_EQ(CICalendar::GetTimezoneStore().GetVTimezones().size(), held + 2);
  EXPECT_NE(CICalendar::FindStoredTimezone("Full/Zone0"), nullptr);
  EXPECT_EQ(CICalendar::FindStoredTimezone("Full/Zone2"), nullptr);
}
