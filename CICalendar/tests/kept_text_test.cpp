// Components kept as their written text: a calendar read with SetKeepComponentsAsText writes
// byte for byte what the same calendar read normally writes (for a client's cache too), its
// databases decide every claim and link as they do otherwise, a kept component answers only
// what filing it needs, and the kept calendar holds a fraction of the heap.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendarTestSupport.h"
#include "CalendarTestSupport.h"
#include "GrowthTestSupport.h"

using iCal::CICalendar;
using iCal::CICalendarComponent;
using iCal::CICalendarComponentDB;
using iCal::CICalendarComponentRecur;
using iCalTest::ParseText;

namespace {

const int32_t kKeptKinds[] = {CICalendar::eVEventDB, CICalendar::eVToDoDB, CICalendar::eVJournalDB,
                              CICalendar::eVFreeBusyDB};
const int32_t kAllKinds[] = {CICalendar::eVEventDB, CICalendar::eVToDoDB, CICalendar::eVJournalDB,
                             CICalendar::eVFreeBusyDB, CICalendar::eVTimezoneDB};

// A VCALENDAR around the lines, each ended by CRLF.
std::string Calendar(std::initializer_list<const char*> lines) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Kept//Test//EN\r\n";
  for (const char* line : lines) text.append(line).append("\r\n");
  return text + "END:VCALENDAR\r\n";
}

// A master with SEQUENCE:3, an instance of it without a SEQUENCE of its own, then a copy of
// that instance with the given lines, and another with `more` when it is not empty.
std::string InheritingInstanceThen(const std::string& lines, const std::string& more = "") {
  const std::string copy = "BEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID:20240102T100000Z\r\n";
  std::string text = Calendar({"BEGIN:VEVENT", "UID:s", "SEQUENCE:3", "DTSTART:20240101T100000Z",
                               "RRULE:FREQ=DAILY", "END:VEVENT",  //
                               "BEGIN:VEVENT", "UID:s", "RECURRENCE-ID:20240102T100000Z", "SUMMARY:inherits",
                               "END:VEVENT"});
  std::string copies = copy + lines + "\r\nEND:VEVENT\r\n";
  if (!more.empty()) copies += copy + more + "\r\nEND:VEVENT\r\n";
  return text.insert(text.rfind("END:VCALENDAR"), copies);
}

std::string Generated(CICalendar& calendar, bool forCache) {
  std::ostringstream out;
  calendar.Generate(out, forCache);
  return out.str();
}

std::string Generated(CICalendarComponent& component, bool forCache) {
  std::ostringstream out;
  component.Generate(out, forCache);
  return out.str();
}

// The key of a component without UID carries the serial of the component in the process,
// which differs between two reads of one text; its rank among those keys does not.
std::string ComparableKey(const std::string& key, int& unidentified) {
  if (key.size() > 1 && key[1] == '#') return key.substr(0, 2) + std::to_string(unidentified++);
  return key;
}

// What the databases decided: per kind, each key with the SEQUENCE its component carries and,
// for a recurring one, the key of the master it is linked to; then the RECURRENCE-IDs filed
// per UID.
std::string Decisions(const CICalendar& calendar) {
  std::ostringstream out;
  for (int32_t index : kAllKinds) {
    const CICalendarComponentDB& db = calendar.GetDB(index);
    int unidentified = 0;
    for (const auto& entry : db) {
      out << index << ' ' << ComparableKey(entry.first, unidentified) << " seq " << entry.second->GetSequence();
      if (const auto* recur = dynamic_cast<const CICalendarComponentRecur*>(entry.second.get()))
        out << " master " << (recur->GetMaster() == recur ? std::string("self") : recur->GetMaster()->GetDBKey());
      out << '\n';
    }
    for (const auto& list : db.GetRecurrences()) {
      out << index << " rids " << list.first << ':';
      for (const auto& rid : list.second) out << ' ' << rid.GetText();
      out << '\n';
    }
  }
  return out.str();
}

struct KeptCase {
  const char* name;
  // Read into a calendar of its own first (for zones that only the process-wide store holds).
  std::string before;
  std::string text;
  // So that each case shows what it is about, texts that the normal read writes either way,
  // only for the cache, and not at all.
  std::vector<std::string> writes;
  std::vector<std::string> writesForCache;
  std::vector<std::string> omits = {};
};

// Zones that only the process-wide store holds once this is read.
const std::string kStoredZone = Calendar({
    "BEGIN:VTIMEZONE", "TZID:KeptText/Stored", "BEGIN:STANDARD", "DTSTART:19700101T000000",
    "TZOFFSETFROM:+0300", "TZOFFSETTO:+0300", "TZNAME:KTS", "END:STANDARD", "END:VTIMEZONE",  //
    "BEGIN:VTIMEZONE", "TZID:KeptText/Displaced", "BEGIN:STANDARD", "DTSTART:19700101T000000",
    "TZOFFSETFROM:-0700", "TZOFFSETTO:-0700", "END:STANDARD", "END:VTIMEZONE"});

const std::vector<KeptCase>& Cases() {
  static const std::vector<KeptCase> cases = {
      {"rising SEQUENCE", "",
       Calendar({"BEGIN:VEVENT", "UID:a", "SEQUENCE:1", "SUMMARY:old", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:a", "SEQUENCE:2", "SUMMARY:new", "END:VEVENT"}),
       {"SUMMARY:new"}, {}},
      {"falling SEQUENCE", "",
       Calendar({"BEGIN:VEVENT", "UID:a", "SEQUENCE:2", "SUMMARY:first", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:a", "SEQUENCE:1", "SUMMARY:second", "END:VEVENT"}),
       {"SUMMARY:first"}, {}},
      {"equal SEQUENCE", "",
       Calendar({"BEGIN:VTODO", "UID:t", "SEQUENCE:4", "SUMMARY:first", "END:VTODO",  //
                 "BEGIN:VTODO", "UID:t", "SEQUENCE:4", "SUMMARY:second", "END:VTODO"}),
       {"SUMMARY:first"}, {}},
      {"overriding instance read before its master", "",
       Calendar({"BEGIN:VEVENT", "UID:m", "RECURRENCE-ID:20240108T100000Z", "DTSTART:20240108T120000Z",
                 "SUMMARY:moved", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:m", "DTSTART:20240101T100000Z", "DURATION:PT1H", "SUMMARY:weekly",
                 "RRULE:FREQ=WEEKLY;COUNT=5", "RDATE;TZID=KeptText/Inline:20240120T100000",
                 "EXDATE:20240115T100000Z", "END:VEVENT"}),
       {"SUMMARY:moved", "SUMMARY:weekly"}, {}},
      // Without a SEQUENCE of its own the stored instance carries its master's 3 once linked:
      // a copy with 2 is refused, and one with 3 as well.
      {"instance inheriting SEQUENCE:3 against a copy with SEQUENCE:2", "",
       InheritingInstanceThen("SEQUENCE:2\r\nSUMMARY:lower"), {"SUMMARY:inherits"}, {}},
      {"instance inheriting SEQUENCE:3 against a copy with SEQUENCE:3", "",
       InheritingInstanceThen("SEQUENCE:3\r\nSUMMARY:equal"), {"SUMMARY:inherits"}, {}},
      {"instance inheriting SEQUENCE:3 against copies with SEQUENCE:2 and 4", "",
       InheritingInstanceThen("SEQUENCE:2\r\nSUMMARY:lower", "SEQUENCE:4\r\nSUMMARY:higher"), {"SUMMARY:higher"},
       {}},
      // Each master replaces the last; the instance read under the second master is decided
      // against the third one's SEQUENCE, which it carries once linked.
      {"several masters of one UID with instances in between", "",
       Calendar({"BEGIN:VEVENT", "UID:mm", "SEQUENCE:1", "DTSTART:20240101T100000Z", "RRULE:FREQ=DAILY",
                 "SUMMARY:m1", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:mm", "RECURRENCE-ID:20240102T100000Z", "SUMMARY:i1", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:mm", "SEQUENCE:2", "DTSTART:20240101T100000Z", "RRULE:FREQ=DAILY",
                 "SUMMARY:m2", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:mm", "RECURRENCE-ID:20240103T100000Z", "SUMMARY:i2", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:mm", "SEQUENCE:5", "DTSTART:20240101T100000Z", "RRULE:FREQ=DAILY",
                 "SUMMARY:m3", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:mm", "RECURRENCE-ID:20240102T100000Z", "SEQUENCE:4", "SUMMARY:i1-lower",
                 "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:mm", "RECURRENCE-ID:20240103T100000Z", "SEQUENCE:6", "SUMMARY:i2-higher",
                 "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:mm", "SEQUENCE:5", "SUMMARY:m3-equal", "END:VEVENT"}),
       {"SUMMARY:m3", "SUMMARY:i1\r\n", "SUMMARY:i2-higher"}, {}},
      // The stored instance is decided against the master of the moment each time a copy
      // comes: first the 1 of the first master, then the 5 of the one that replaced it.
      {"instance whose master is replaced between two copies of it", "",
       Calendar({"BEGIN:VEVENT", "UID:r", "SEQUENCE:1", "DTSTART:20240101T100000Z", "RRULE:FREQ=DAILY",
                 "SUMMARY:m1", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:r", "RECURRENCE-ID:20240102T100000Z", "SUMMARY:first copy", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:r", "RECURRENCE-ID:20240102T100000Z", "SEQUENCE:1", "SUMMARY:equal to m1",
                 "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:r", "SEQUENCE:5", "DTSTART:20240101T100000Z", "RRULE:FREQ=DAILY",
                 "SUMMARY:m2", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:r", "RECURRENCE-ID:20240102T100000Z", "SEQUENCE:3", "SUMMARY:below m2",
                 "END:VEVENT"}),
       {"SUMMARY:first copy", "SUMMARY:m2"}, {}},
      {"components without UID, in reading order", "",
       Calendar({"BEGIN:VEVENT", "SUMMARY:c", "END:VEVENT",                                        //
                 "BEGIN:VEVENT", "SUMMARY:a", "END:VEVENT",                                        //
                 "BEGIN:VEVENT", "RECURRENCE-ID:20240102T100000Z", "SUMMARY:lone", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:", "SUMMARY:b", "END:VEVENT",                                //
                 "BEGIN:VTODO", "SUMMARY:todo", "END:VTODO",                                       //
                 "BEGIN:VJOURNAL", "SUMMARY:journal", "END:VJOURNAL",                              //
                 "BEGIN:VFREEBUSY", "DTSTART:20240101T000000Z", "END:VFREEBUSY",                   //
                 "BEGIN:VEVENT", "SUMMARY:last", "END:VEVENT"}),
       {"SUMMARY:lone\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:c\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:a"},
       {}},
      {"event with alarms", "",
       Calendar({"BEGIN:VEVENT", "UID:al", "DTSTART:20240101T100000Z", "SUMMARY:with alarms",
                 "ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann@example.org",  //
                 "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT15M", "DESCRIPTION:soon", "END:VALARM",  //
                 "BEGIN:VALARM", "ACTION:EMAIL", "TRIGGER;RELATED=END:PT0S", "SUMMARY:mail",
                 "DESCRIPTION:it ended", "ATTENDEE:mailto:ann@example.org", "REPEAT:2", "DURATION:PT5M",
                 "END:VALARM",  //
                 "BEGIN:VALARM", "ACTION:AUDIO", "TRIGGER;VALUE=DATE-TIME:20240101T093000Z", "END:VALARM",
                 "END:VEVENT"}),
       {"DESCRIPTION:soon\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nBEGIN:VALARM\r\nACTION:EMAIL"}, {}},
      // The cache texts of the component and of its alarms are written only for the cache,
      // after the properties of their own block.
      {"cache texts of components and alarms", "",
       Calendar({"BEGIN:VEVENT", "UID:c1", "X-VEZIDIZE-PRIVATE-RURL:/cal/c1.ics", "SUMMARY:own texts",
                 "X-VEZIDIZE-PRIVATE-ETAG:\"e1\"",  //
                 "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT5M", "END:VALARM", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:c2", "SUMMARY:texts in an alarm",  //
                 "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT5M", "END:VALARM",  //
                 "BEGIN:VALARM", "ACTION:DISPLAY", "X-VEZIDIZE-PRIVATE-ETAG:alarm-etag", "TRIGGER:-PT1M",
                 "END:VALARM", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:c3", "X-VEZIDIZE-PRIVATE-ETAG:\"e3\"", "SUMMARY:both",  //
                 "BEGIN:VALARM", "ACTION:AUDIO", "X-VEZIDIZE-PRIVATE-RURL:alarm-rurl", "TRIGGER:-PT2M",
                 "END:VALARM", "END:VEVENT",  //
                 "BEGIN:VTODO", "UID:c4", "X-VEZIDIZE-PRIVATE-RURL:/cal/c4.ics", "SUMMARY:todo", "END:VTODO",  //
                 "BEGIN:VJOURNAL", "UID:c5", "X-VEZIDIZE-PRIVATE-ETAG:j5", "END:VJOURNAL",  //
                 "BEGIN:VFREEBUSY", "UID:c6", "X-VEZIDIZE-PRIVATE-RURL:/fb", "END:VFREEBUSY",  //
                 "BEGIN:VEVENT", "UID:c1", "RECURRENCE-ID:20240102T100000Z", "X-VEZIDIZE-PRIVATE-ETAG:inst",
                 "END:VEVENT"}),
       {"SUMMARY:texts in an alarm\r\nUID:c2\r\nBEGIN:VALARM"},
       {"UID:c1\r\nX-VEZIDIZE-PRIVATE-RURL:/cal/c1.ics\r\nX-VEZIDIZE-PRIVATE-ETAG:\"e1\"\r\nBEGIN:VALARM",
        "TRIGGER:-PT1M\r\nX-VEZIDIZE-PRIVATE-ETAG:alarm-etag\r\nEND:VALARM",
        "UID:c3\r\nX-VEZIDIZE-PRIVATE-ETAG:\"e3\"\r\nBEGIN:VALARM",
        "TRIGGER:-PT2M\r\nX-VEZIDIZE-PRIVATE-RURL:alarm-rurl\r\nEND:VALARM",
        "X-VEZIDIZE-PRIVATE-ETAG:inst\r\nEND:VEVENT", "X-VEZIDIZE-PRIVATE-RURL:/fb\r\nEND:VFREEBUSY"}},
      {"a to-do, a journal and a free/busy", "",
       Calendar({"BEGIN:VTODO", "UID:td", "DTSTART:20240101T090000Z", "DUE:20240102T090000Z", "PRIORITY:1",
                 "STATUS:IN-PROCESS", "PERCENT-COMPLETE:40", "RRULE:FREQ=WEEKLY;COUNT=3",  //
                 "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT1H", "DESCRIPTION:due", "END:VALARM", "END:VTODO",  //
                 "BEGIN:VTODO", "UID:td", "RECURRENCE-ID:20240108T090000Z", "STATUS:COMPLETED", "END:VTODO",  //
                 "BEGIN:VJOURNAL", "UID:jo", "DTSTART;VALUE=DATE:20240101", "DESCRIPTION:line one\\nline two",
                 "END:VJOURNAL",  //
                 "BEGIN:VFREEBUSY", "UID:fb", "DTSTART:20240101T000000Z", "DTEND:20240102T000000Z",
                 "FREEBUSY;FBTYPE=BUSY:20240101T100000Z/PT1H,20240101T140000Z/20240101T150000Z", "END:VFREEBUSY",  //
                 "BEGIN:VFREEBUSY", "UID:fb", "SEQUENCE:1", "DTSTART:20240101T000000Z", "END:VFREEBUSY"}),
       {"STATUS:COMPLETED", "DESCRIPTION:line one\\nline two", "BEGIN:VFREEBUSY\r\nDTSTART:20240101T000000Z\r\n"
                                                                "SEQUENCE:1"},
       {}},
      // The zone is only in the store: writing still adds it, for the instance and the to-do
      // as well; the zone of a component that a higher SEQUENCE replaced is not added.
      {"zone that only the store holds", kStoredZone,
       Calendar({"BEGIN:VEVENT", "UID:z", "DTSTART;TZID=KeptText/Stored:20240101T100000", "RRULE:FREQ=DAILY",
                 "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:z", "RECURRENCE-ID;TZID=KeptText/Stored:20240102T100000",
                 "DTEND;TZID=KeptText/Stored:20240102T120000", "END:VEVENT",  //
                 "BEGIN:VTODO", "UID:zt", "DUE;TZID=KeptText/Stored:20240105T170000", "END:VTODO",  //
                 "BEGIN:VEVENT", "UID:gone", "DTSTART;TZID=KeptText/Displaced:20240101T100000", "END:VEVENT",  //
                 "BEGIN:VEVENT", "UID:gone", "SEQUENCE:1", "DTSTART:20240101T100000Z", "END:VEVENT",  //
                 "BEGIN:VJOURNAL", "UID:unknown", "DTSTART;TZID=KeptText/Nowhere:20240101T100000", "END:VJOURNAL"}),
       {"BEGIN:VTIMEZONE\r\nTZID:KeptText/Stored\r\n"}, {}, {"TZID:KeptText/Displaced\r\n"}},
      {"a zone of the calendar's own", "",
       Calendar({"BEGIN:VTIMEZONE", "TZID:KeptText/Own", "X-ZONE-NOTE:kept whole", "BEGIN:DAYLIGHT",
                 "DTSTART:19700329T020000", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "TZOFFSETFROM:+0100",
                 "TZOFFSETTO:+0200", "END:DAYLIGHT", "BEGIN:STANDARD", "DTSTART:19701025T030000",
                 "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "TZOFFSETFROM:+0200", "TZOFFSETTO:+0100",
                 "END:STANDARD", "END:VTIMEZONE",  //
                 "BEGIN:VEVENT", "UID:o", "DTSTART;TZID=KeptText/Own:20240701T100000", "END:VEVENT"}),
       {"X-ZONE-NOTE:kept whole"}, {}},
      {"folded long lines and text beyond ASCII", "",
       Calendar({"BEGIN:VEVENT", "UID:fold-ü@例え.jp",
                 "DESCRIPTION:Grüße aus Tørvik – ein langer Text\\, der gefaltet wird\\; 日本語の説明文がここに続"
                 "きます。 Ещё немного текста по-русски\\, чтобы строка была длиннее семидесяти пяти байт.",
                 "SUMMARY:Fo",
                 " lded by the wri",
                 "\tter, with a tab",
                 "LOCATION;ALTREP=\"http://example.org/a-very-long-address-that-goes-on-and-on/and-on\";LANGUAGE=de:"
                 "Café Zürich",
                 "X-EMOJI:🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉", "END:VEVENT"}),
       {"SUMMARY:Folded by the writer\\, with a tab", "\r\n "}, {}},
      {"cut off inside an alarm", "",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:whole\r\nSUMMARY:read\r\nEND:VEVENT\r\n"
       "BEGIN:VEVENT\r\nUID:cut\r\nSUMMARY:never ended\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT",
       {"SUMMARY:read"}, {}},
      {"cut off inside a component, instance without its master", "",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:i\r\nRECURRENCE-ID:20240102T100000Z\r\nSUMMARY:alone\r\nEND:VEVENT\r\n"
       "BEGIN:VEVENT\r\nUID:i\r\nSEQUENCE:9\r\nRRULE:FREQ=DAILY\r\nDTSTART:20240101T100000Z\r\nSUMMARY:cut",
       {"SUMMARY:alone"}, {}},
      // A refused VERSION ends the read; what was filed before it stays.
      {"read ended by a refused VERSION", "",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:v\r\nSUMMARY:before\r\nEND:VEVENT\r\nVERSION:1.0\r\n"
       "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:after\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       {"SUMMARY:before"}, {}},
  };
  return cases;
}

// Reads the text normally and in kept mode: the kept calendar must write and decide what the
// normal one does. The first `reported` differences are shown in full. Returns how many
// components the kept calendar holds as text.
std::size_t ExpectSameAsNormalRead(const std::string& text, int& reported, const std::string& label,
                            const std::vector<std::string>& writes = {},
                            const std::vector<std::string>& writesForCache = {},
                            const std::vector<std::string>& omits = {}) {
  CICalendar normal;
  CICalendar kept;
  kept.SetKeepComponentsAsText(true);
  const bool normalRead = ParseText(normal, text);
  const bool keptRead = ParseText(kept, text);
  // The mode was on at all, and for the kinds it is for.
  std::size_t keptComponents = 0;
  for (int32_t index : kKeptKinds) {
    for (const auto& entry : kept.GetDB(index)) {
      EXPECT_TRUE(entry.second->IsKeptAsWrittenText()) << label << ": " << entry.first;
      ++keptComponents;
    }
  }
  for (const auto& entry : kept.GetVTimezones()) EXPECT_FALSE(entry.second->IsKeptAsWrittenText()) << label;
  // Both read before either writes: writing may copy zones from the store, which the reads fill.
  const std::string decided = Decisions(normal);
  const std::string keptDecided = Decisions(kept);
  const std::string written = Generated(normal, false);
  const std::string forCache = Generated(normal, true);
  const std::string keptWritten = Generated(kept, false);
  const std::string keptForCache = Generated(kept, true);
  // Writing adds the zones taken from the store to the databases: decided alike as well.
  const bool same = normalRead == keptRead && keptDecided == decided && keptWritten == written &&
                    keptForCache == forCache && Decisions(kept) == Decisions(normal);
  if (!same && ++reported <= 10) {
    ADD_FAILURE() << label << "\nread " << normalRead << " / kept " << keptRead << "\ndecided:\n"
                  << decided << "kept decided:\n" << keptDecided << "written:\n" << written
                  << "kept written:\n" << keptWritten << "for the cache:\n" << forCache
                  << "kept for the cache:\n" << keptForCache;
  }
  for (const std::string& line : writes) EXPECT_NE(written.find(line), std::string::npos) << label << ": " << line;
  for (const std::string& line : writesForCache) {
    EXPECT_NE(forCache.find(line), std::string::npos) << label << ": " << line;
    EXPECT_EQ(written.find(line), std::string::npos) << label << ": only for the cache: " << line;
  }
  for (const std::string& line : omits) EXPECT_EQ(forCache.find(line), std::string::npos) << label << ": " << line;
  return keptComponents;
}

}  // namespace

TEST(KeptText, CalendarWritesAndDecidesAsWhenReadNormally) {
  int reported = 0;
  for (const KeptCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    if (!c.before.empty()) {
      CICalendar earlier;
      ASSERT_TRUE(ParseText(earlier, c.before));
    }
    EXPECT_GT(ExpectSameAsNormalRead(c.text, reported, c.name, c.writes, c.writesForCache, c.omits), 0u);
  }
  ASSERT_NE(CICalendar::FindStoredTimezone("KeptText/Stored"), nullptr);
  EXPECT_EQ(reported, 0);
}

// Two reads into one calendar, with the mode on for both, or for one of them only: the second
// read displaces a component of the first (and with it the only use of a stored zone) and
// files others beside it. What is written, and the zones taken from the store, are those of
// two normal reads.
TEST(KeptText, SecondReadIntoOneCalendarWritesAsTwoNormalReads) {
  {
    CICalendar earlier;
    ASSERT_TRUE(ParseText(earlier, kStoredZone));
  }
  const std::string first = Calendar({
      "BEGIN:VEVENT", "UID:u1", "DTSTART;TZID=KeptText/Stored:20240101T100000", "END:VEVENT",  //
      "BEGIN:VEVENT", "UID:u2", "DTSTART;TZID=KeptText/Displaced:20240101T100000", "END:VEVENT",  //
      "BEGIN:VTODO", "UID:t1", "DUE:20240101T100000Z", "END:VTODO"});
  const std::string second = Calendar({
      "BEGIN:VEVENT", "UID:u2", "SEQUENCE:1", "DTSTART:20240101T100000Z", "END:VEVENT",  //
      "BEGIN:VEVENT", "UID:u3", "SUMMARY:new", "END:VEVENT",  //
      "BEGIN:VTODO", "UID:t2", "DUE;TZID=KeptText/Stored:20240101T100000", "END:VTODO"});
  const std::string third = Calendar({
      "BEGIN:VEVENT", "UID:u4", "DTSTART;TZID=KeptText/Displaced:20240101T100000", "END:VEVENT"});

  CICalendar normal;
  ASSERT_TRUE(ParseText(normal, first));
  ASSERT_TRUE(ParseText(normal, second));
  const std::string decided = Decisions(normal);
  const std::string written = Generated(normal, false);
  EXPECT_EQ(written.find("TZID:KeptText/Displaced"), std::string::npos);
  EXPECT_NE(written.find("TZID:KeptText/Stored"), std::string::npos);
  for (const auto& modes : {std::make_pair(true, true), std::make_pair(false, true), std::make_pair(true, false)}) {
    SCOPED_TRACE(std::to_string(modes.first) + " " + std::to_string(modes.second));
    CICalendar kept;
    kept.SetKeepComponentsAsText(modes.first);
    ASSERT_TRUE(ParseText(kept, first));
    kept.SetKeepComponentsAsText(modes.second);
    ASSERT_TRUE(ParseText(kept, second));
    EXPECT_EQ(Decisions(kept), decided);
    EXPECT_EQ(Generated(kept, false), written);
    EXPECT_EQ(Generated(kept, true), Generated(normal, true));
    EXPECT_EQ(Decisions(kept), Decisions(normal));  // with the zones taken from the store
  }

  // A zone that a component filed after a write uses is added by the next write.
  CICalendar normalThree;
  CICalendar keptThree;
  keptThree.SetKeepComponentsAsText(true);
  for (CICalendar* calendar : {&normalThree, &keptThree}) {
    ASSERT_TRUE(ParseText(*calendar, second));
    Generated(*calendar, false);
    ASSERT_TRUE(ParseText(*calendar, third));
  }
  const std::string three = Generated(normalThree, false);
  EXPECT_NE(three.find("TZID:KeptText/Displaced"), std::string::npos);
  EXPECT_EQ(Generated(keptThree, false), three);
}

// Calendars made of a few UIDs, RECURRENCE-IDs and SEQUENCEs in every order, with alarms,
// cache texts and zones here and there: the claims, links and zones of the two reads agree.
TEST(KeptText, MixedClaimsWriteAndDecideAsWhenReadNormally) {
  {
    CICalendar earlier;
    ASSERT_TRUE(ParseText(earlier, kStoredZone));
  }
  // Weighted towards events of one UID and one RECURRENCE-ID, so that masters, instances and
  // their copies meet often enough (a master replaced between two copies of its instance).
  const char* uids[] = {"UID:x", "UID:x", "UID:x", "UID:x", "UID:y", "", "UID:"};
  const char* rids[] = {"", "", "RECURRENCE-ID:20240102T100000Z", "RECURRENCE-ID:20240102T100000Z",
                        "RECURRENCE-ID;TZID=KeptText/Stored:20240103T100000"};
  const char* sequences[] = {"", "", "SEQUENCE:1", "SEQUENCE:2", "SEQUENCE:3", "SEQUENCE;VALUE=TEXT:9"};
  const char* kinds[] = {"VEVENT", "VEVENT", "VEVENT", "VEVENT", "VEVENT", "VEVENT", "VTODO", "VJOURNAL",
                         "VFREEBUSY"};
  const char* extras[] = {"",
                          "DTSTART;TZID=KeptText/Stored:20240101T100000\r\nRRULE:FREQ=DAILY;COUNT=4",
                          "DTSTART;TZID=KeptText/Unknown:20240101T100000",
                          "X-VEZIDIZE-PRIVATE-RURL:/r\r\nX-VEZIDIZE-PRIVATE-ETAG:e",
                          "DTSTART;VALUE=DATE:20240101\r\nDURATION:P1D\r\nEXDATE;TZID=KeptText/Stored:20240102T100000"};
  const char* alarms[] = {"", "", "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nEND:VALARM",
                          "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT1M\r\nX-VEZIDIZE-PRIVATE-ETAG:a\r\nEND:VALARM"};
  unsigned state = 12345;
  auto pick = [&state](std::size_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  int reported = 0;
  for (int calendar = 0; calendar < 3000; ++calendar) {
    std::string text = "BEGIN:VCALENDAR\r\n";
    const std::size_t components = 2 + pick(14);
    for (std::size_t i = 0; i < components; ++i) {
      const std::string kind = kinds[pick(std::size(kinds))];
      text += "BEGIN:" + kind + "\r\n";
      for (const char* line : {uids[pick(std::size(uids))], rids[pick(std::size(rids))],
                               sequences[pick(std::size(sequences))], extras[pick(std::size(extras))],
                               alarms[pick(std::size(alarms))]})
        if (*line != '\0') text.append(line).append("\r\n");
      text += "SUMMARY:c" + std::to_string(i) + "\r\nEND:" + kind + "\r\n";
    }
    // Now and then the read ends inside the last component.
    if (pick(4) == 0)
      text.resize(text.size() - 1 - pick(30));
    else
      text += "END:VCALENDAR\r\n";
    ExpectSameAsNormalRead(text, reported, "calendar " + std::to_string(calendar) + ":\n" + text);
  }
  EXPECT_EQ(reported, 0);
}

// Every calendar of the shared corpus writes the same text read either way; so does each one
// followed in the same stream by itself with every SEQUENCE raised (each component displaced)
// and by itself again (each claim refused).
TEST(KeptText, CorpusWritesTheSameTextReadEitherWay) {
  const std::string dir = iCalTest::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "TORVIK_CORPUS_DIR is not set or missing";
  std::vector<std::string> files;
  iCalTest::ListFilesBelow(dir, files);
  ASSERT_GT(files.size(), 900u);
  int reported = 0;
  int withComponents = 0;
  for (const std::string& file : files) {
    const std::string text = iCalTest::ReadFile(file);
    if (ExpectSameAsNormalRead(text, reported, file) > 0) ++withComponents;
    std::string raised = text;
    for (std::size_t at = raised.find("SEQUENCE:"); at != std::string::npos; at = raised.find("SEQUENCE:", at + 1))
      raised.insert(at + 9, "1");
    ExpectSameAsNormalRead(text + "\r\n" + raised + "\r\n" + text, reported, file + " with SEQUENCEs raised");
  }
  EXPECT_EQ(reported, 0);
  EXPECT_GT(withComponents, 200);
}

// A kept component holds only what filing it needs and still writes what it wrote before.
TEST(KeptText, KeptComponentAnswersOnlyWhatFilingNeeds) {
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, Calendar({
      "BEGIN:VEVENT", "UID:k", "SEQUENCE:2", "DTSTART;TZID=KeptText/Answers:20240101T100000", "DURATION:PT1H",
      "RRULE:FREQ=DAILY;COUNT=3", "EXDATE:20240102T100000Z", "SUMMARY:master", "X-VEZIDIZE-PRIVATE-ETAG:m",
      "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT5M", "END:VALARM", "END:VEVENT",  //
      "BEGIN:VEVENT", "UID:k", "RECURRENCE-ID;TZID=KeptText/Answers:20240103T100000", "SUMMARY:instance",
      "DTEND;TZID=KeptText/Other:20240103T120000", "END:VEVENT",  //
      "BEGIN:VEVENT", "UID:a", "SUMMARY:alarm with texts",  //
      "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT5M", "END:VALARM",  //
      "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT1M", "X-VEZIDIZE-PRIVATE-RURL:r", "END:VALARM",
      "END:VEVENT",  //
      "BEGIN:VTODO", "UID:t", "SEQUENCE:1", "DUE:20240101T100000Z", "END:VTODO",  //
      "BEGIN:VFREEBUSY", "UID:f", "FREEBUSY:20240101T100000Z/PT1H", "END:VFREEBUSY"})));

  auto& master = dynamic_cast<CICalendarComponentRecur&>(*calendar.GetVEvents().Find("u:k"));
  ASSERT_NE(master.GetRecurrenceSet(), nullptr);
  // Of the properties, filing and linking read only these; the UID stays as GetUID.
  const std::set<std::string> filing = {"SEQUENCE", "RECURRENCE-ID"};
  int components = 0;
  for (int32_t index : kKeptKinds) {
    for (const auto& entry : calendar.GetDB(index)) {
      SCOPED_TRACE(entry.first);
      ++components;
      CICalendarComponent& component = *entry.second;
      const std::string written = Generated(component, false);
      const std::string forCache = Generated(component, true);
      std::set<std::string> tzids;
      component.CollectTZIDs(tzids);
      std::set<std::string> kept;
      for (const auto& property : component.GetProperties())
        if (filing.count(property.first) != 0) kept.insert(property.first);
      const std::string key = component.GetDBKey();
      const std::string uid = component.GetUID();
      const int32_t sequence = component.GetSequence();
      const std::size_t withCacheTexts = entry.first == "u:a" ? 2 : 0;

      EXPECT_FALSE(component.IsKeptAsWrittenText());
      component.KeepAsWrittenText();
      EXPECT_TRUE(component.IsKeptAsWrittenText());
      for (int call = 0; call < 2; ++call) {  // a second call changes nothing
        SCOPED_TRACE(call);
        std::set<std::string> names;
        for (const auto& property : std::as_const(component).GetProperties()) names.insert(property.first);
        EXPECT_EQ(names, kept);
        EXPECT_EQ(component.GetEmbeddedComponents().size(), withCacheTexts);
        EXPECT_EQ(Generated(component, false), written);
        EXPECT_EQ(Generated(component, true), forCache);
        std::set<std::string> keptTZIDs;
        component.CollectTZIDs(keptTZIDs);
        EXPECT_EQ(keptTZIDs, tzids);
        EXPECT_EQ(component.GetDBKey(), key);
        EXPECT_EQ(component.GetUID(), uid);
        EXPECT_EQ(component.GetSequence(), sequence);
        if (auto* recur = dynamic_cast<CICalendarComponentRecur*>(&component)) {
          // Kept, it has no rules or dates left: asking for them is refused, not answered empty.
          EXPECT_REFUSED(recur->GetRecurrenceSet());
        }
        component.KeepAsWrittenText();
      }
      std::unique_ptr<CICalendarComponent> copy = component.Clone();
      EXPECT_TRUE(copy->IsKeptAsWrittenText());
      EXPECT_EQ(Generated(*copy, false), written);
      EXPECT_EQ(Generated(*copy, true), forCache);
      std::set<std::string> copyTZIDs;
      copy->CollectTZIDs(copyTZIDs);
      EXPECT_EQ(copyTZIDs, tzids);
    }
  }
  EXPECT_EQ(components, 5);
  std::set<std::string> instanceZones;
  calendar.GetVEvents().Find("r:k20240103T100000")->CollectTZIDs(instanceZones);
  EXPECT_EQ(instanceZones, (std::set<std::string>{"KeptText/Answers", "KeptText/Other"}));
}

// A copy of a component that a calendar keeps as text shares the text, and keeps it when the
// calendar and the components it read are gone.
TEST(KeptText, CopyOfAKeptComponentOutlivesItsCalendar) {
  std::unique_ptr<CICalendarComponent> copies[2];
  std::string texts[2];
  {
    CICalendar calendar;
    calendar.SetKeepComponentsAsText(true);
    ASSERT_TRUE(ParseText(calendar, Calendar({"BEGIN:VEVENT", "UID:first", "SUMMARY:one", "END:VEVENT",  //
                                              "BEGIN:VTODO", "UID:second", "SUMMARY:two", "END:VTODO"})));
    copies[0] = calendar.GetVEvents().Find("u:first")->Clone();
    copies[1] = calendar.GetVToDos().Find("u:second")->Clone();
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(copies[i]->IsKeptAsWrittenText());
      texts[i] = Generated(*copies[i], false);
    }
  }
  // What the calendar freed is taken and overwritten.
  std::vector<std::string> filler(64, std::string(16 << 10, 'x'));
  EXPECT_EQ(Generated(*copies[0], false), texts[0]);
  EXPECT_EQ(Generated(*copies[1], true), texts[1]);
  EXPECT_EQ(texts[1], "BEGIN:VTODO\r\nSUMMARY:two\r\nUID:second\r\nEND:VTODO\r\n");
}

// A large calendar of ordinary meetings (attendees, alarms, descriptions) read in kept mode
// holds less than half the heap of the same calendar read normally.
TEST(KeptText, KeptCalendarHoldsFarLessHeap) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Kept//Memory//EN\r\n";
  const int events = 2000;
  for (int i = 0; i < events; ++i) {
    const std::string n = std::to_string(i);
    text += "BEGIN:VEVENT\r\nUID:meeting-" + n + "@example.org\r\nSEQUENCE:" + std::to_string(i % 4) +
            "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=KeptText/Memory:20240105T100000\r\n"
            "DTEND;TZID=KeptText/Memory:20240105T110000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=30\r\n"
            "EXDATE;TZID=KeptText/Memory:20240110T100000,20240112T100000\r\n"
            "SUMMARY:Planning meeting " + n + "\r\nLOCATION:Room " + n + "\r\nCATEGORIES:work,planning\r\n"
            "DESCRIPTION:Agenda: review of the last sprint\\, the open issues and the plan for the next "
            "weeks. Please bring your notes and read the minutes of the previous meeting first.\r\n"
            "ORGANIZER;CN=Organiser:mailto:organiser@example.org\r\n";
    for (int a = 0; a < 6; ++a)
      text += "ATTENDEE;CN=Person " + std::to_string(a) +
              ";ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:person-" + std::to_string(a) +
              "@example.org\r\n";
    text += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Reminder\r\nEND:VALARM\r\n"
            "BEGIN:VALARM\r\nACTION:EMAIL\r\nTRIGGER:-P1D\r\nSUMMARY:Tomorrow\r\nDESCRIPTION:Planning "
            "tomorrow\r\nATTENDEE:mailto:person-0@example.org\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    if (i % 10 == 0)
      text += "BEGIN:VEVENT\r\nUID:meeting-" + n + "@example.org\r\nRECURRENCE-ID;TZID=KeptText/Memory:"
              "20240108T100000\r\nDTSTART;TZID=KeptText/Memory:20240108T140000\r\nSUMMARY:Moved\r\nEND:VEVENT\r\n";
  }
  text += "END:VCALENDAR\r\n";

  auto held = [&text](bool keep) {
    return iCalTest::HeapBytesHeldBy([&text, keep](const std::function<void()>& probe) {
      CICalendar calendar;
      calendar.SetKeepComponentsAsText(keep);
      ASSERT_TRUE(ParseText(calendar, text));
      ASSERT_EQ(calendar.GetVEvents().size(), std::size_t(events + events / 10));
      probe();
    });
  };
  held(true);  // texts kept per thread grow once, outside the measurement
  const std::size_t normal = held(false);
  const std::size_t kept = held(true);
  EXPECT_LT(2 * kept, normal) << "kept " << kept << " bytes, normal " << normal << " bytes, text " << text.size();
  RecordProperty("normal_bytes", static_cast<int>(normal));
  RecordProperty("kept_bytes", static_cast<int>(kept));
}

// Generated calendars whose reading in full corrects ends, converts through zones (the
// calendar's own, the store's, a hostile one) and builds recurrence sets: read to be kept,
// none of that is done, and they write and decide as when read normally.
TEST(KeptText, GeneratedTimingWritesTheSameTextReadEitherWay) {
  const std::string zones =
      "BEGIN:VTIMEZONE\r\nTZID:KeptText/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
      "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
      "END:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VTIMEZONE\r\nTZID:KeptText/Hostile\r\nBEGIN:STANDARD\r\n"
      "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0300\r\nRRULE:FREQ=HOURLY\r\nRRULE:FREQ=HOURLY\r\n"
      "END:STANDARD\r\nEND:VTIMEZONE\r\n";
  const char* const starts[] = {";TZID=KeptText/Berlin:", ";TZID=KeptText/Hostile:", ":", ";VALUE=DATE:"};
  const char* const ends[] = {"DTEND:20300101T090000Z", "DTEND;TZID=KeptText/Berlin:20291231T230000",
                              "DURATION:-PT1H", "DURATION:PT0S", "DTEND;VALUE=DATE:20291230", ""};
  const char* const kinds[] = {"VEVENT", "VTODO", "VJOURNAL", "VFREEBUSY"};
  std::string body = zones;
  int n = 0;
  for (const char* kind : kinds) {
    for (const char* start : starts) {
      for (const char* end : ends) {
        const bool date = std::string(start) == ";VALUE=DATE:";
        const std::string uid = "g" + std::to_string(n % 7);
        body += std::string("BEGIN:") + kind + "\r\nUID:" + uid + "\r\nSEQUENCE:" + std::to_string(n % 3) +
                "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART" + start + (date ? "20300101" : "20300101T100000") + "\r\n";
        if (*end != '\0') body += std::string(end) + "\r\n";
        if (std::string(kind) != "VFREEBUSY") {
          if (n % 2 == 0)
            body += std::string("RRULE:FREQ=DAILY;COUNT=5\r\nEXDATE") + start + (date ? "20300102" : "20300102T100000") +
                    "\r\nRDATE" + start + (date ? "20310101" : "20310101T100000") + "\r\n";
          if (n % 5 == 0) body += std::string("RECURRENCE-ID") + start + (date ? "20300103" : "20300103T100000") + "\r\n";
        }
        body += std::string("END:") + kind + "\r\n";
        ++n;
      }
    }
  }
  int reported = 0;
  const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n";
  EXPECT_GT(ExpectSameAsNormalRead(text, reported, "generated"), 0u);
  // Again, now that the store holds the zones, so that the normal reading converts through them.
  EXPECT_GT(ExpectSameAsNormalRead(text, reported, "generated, zones stored"), 0u);
  EXPECT_EQ(reported, 0);
}
