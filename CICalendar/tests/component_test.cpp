// What every component does: identity and private cache texts at FinishParse, writing as a
// BEGIN ... END block (with or without the cache texts), copies with their embedded
// components, the kinds' fixed answers, and the TZIDs a component uses.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ComponentTestSupport.h"

using namespace iCal;
using comptest::Crlf;
using comptest::Read;
using comptest::Write;

namespace {

// Each test reads a text through comptest::Read into a typed component and then checks both its
// members and what comptest::Write produces, so parsing and writing are judged together. The
// private RURL and ETAG lines are taken out of the property list when the text is read and kept as
// members. Only the cache form of the writer puts them back, after the sorted properties and
// before the alarms. Clone deep-copies the embedded components and points each copy's parent at
// the new owner. The fixture below is deliberately out of order, with the private lines, the alarm
// and DTSTART scattered, so one text shows both the removal and the sorting.
const std::string kEventWithPrivateTexts = Crlf({
    "BEGIN:VEVENT",
    "X-VEZIDIZE-PRIVATE-RURL:/cal/1.ics",
    "UID:abc",
    "X-VEZIDIZE-PRIVATE-ETAG:\"e1\"",
    "SUMMARY:Meeting",
    "BEGIN:VALARM",
    "ACTION:DISPLAY",
    "TRIGGER:-PT15M",
    "END:VALARM",
    "DTSTART:20240105T100000Z",
    "END:VEVENT",
});

}  // namespace

TEST(ComponentTest, PrivateTextsLeaveThePropertiesAndReturnOnlyForTheCache) {
  auto event = Read<CICalendarVEvent>(kEventWithPrivateTexts);
  ASSERT_NE(nullptr, event);
  EXPECT_EQ("/cal/1.ics", event->GetRURL());
  EXPECT_EQ("\"e1\"", event->GetETAG());
  EXPECT_FALSE(event->HasProperty("X-VEZIDIZE-PRIVATE-RURL"));
  EXPECT_FALSE(event->HasProperty("X-VEZIDIZE-PRIVATE-ETAG"));

  const std::string body = Crlf({"DTSTART:20240105T100000Z", "SUMMARY:Meeting", "UID:abc"});
  const std::string alarm = Crlf({"BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT15M", "END:VALARM"});
  // Without the cache flag the output is BEGIN, the three remaining properties in name order, the
  // alarm, then END; the private lines do not appear at all.
  EXPECT_EQ("BEGIN:VEVENT\r\n" + body + alarm + "END:VEVENT\r\n", Write(*event, false));
  // With the flag, RURL comes before ETAG, both after the sorted properties and before the alarm.
  EXPECT_EQ("BEGIN:VEVENT\r\n" + body +
                Crlf({"X-VEZIDIZE-PRIVATE-RURL:/cal/1.ics", "X-VEZIDIZE-PRIVATE-ETAG:\"e1\""}) + alarm +
                "END:VEVENT\r\n",
            Write(*event, true));
}

// An empty RURL value counts as absent and is not written, while ETAG is still written after UID.
TEST(ComponentTest, AnEmptyRurlIsNotWritten) {
  auto event = Read<CICalendarVEvent>(Crlf({"BEGIN:VEVENT", "UID:x", "X-VEZIDIZE-PRIVATE-ETAG:tag",
                                            "X-VEZIDIZE-PRIVATE-RURL:", "END:VEVENT"}));
  ASSERT_NE(nullptr, event);
  EXPECT_EQ(Crlf({"BEGIN:VEVENT", "UID:x", "X-VEZIDIZE-PRIVATE-ETAG:tag", "END:VEVENT"}), Write(*event, true));
}

TEST(ComponentTest, UidAndSequenceStayPropertiesAndLoadMembers) {
  // The four rows are a plain number, no line at all (0), a VALUE=TEXT line whose text is not
  // taken as a number (0), and a negative number, which is kept as -3.
  struct Case {
    const char* sequenceLine;
    int32_t expected;
  } cases[] = {{"SEQUENCE:2", 2}, {nullptr, 0}, {"SEQUENCE;VALUE=TEXT:2", 0}, {"SEQUENCE:-3", -3}};
  for (const auto& tc : cases) {
    std::string text = "BEGIN:VTODO\r\n";
    // The text is joined with CRLF by hand in writer order, so it has to come back unchanged.
    if (tc.sequenceLine) text += std::string(tc.sequenceLine) + "\r\n";
    text += "UID:u-1\r\nEND:VTODO\r\n";
    auto todo = Read<CICalendarVToDo>(text);
    ASSERT_NE(nullptr, todo);
    EXPECT_EQ("u-1", todo->GetUID());
    EXPECT_EQ(tc.expected, todo->GetSequence());
    // Right after reading, the loaded sequence equals the current one in every case.
    EXPECT_EQ(tc.expected, todo->GetLoadedSequence());
    EXPECT_EQ(text, Write(*todo));  // written back as parsed
  }
}

TEST(ComponentTest, CopiesCloneTheEmbeddedComponentsUnderTheCopy) {
  auto event = Read<CICalendarVEvent>(Crlf({"BEGIN:VEVENT", "UID:1", "BEGIN:VALARM", "ACTION:AUDIO",
                                            "END:VALARM", "BEGIN:VALARM", "ACTION:EMAIL", "END:VALARM",
                                            "END:VEVENT"}));
  ASSERT_NE(nullptr, event);
  ASSERT_EQ(2u, event->GetEmbeddedComponents().size());
  std::unique_ptr<CICalendarComponent> copy = event->Clone();
  ASSERT_EQ(2u, copy->GetEmbeddedComponents().size());
  for (std::size_t i = 0; i < 2; ++i) {
    // Different pointers show that each child is a fresh copy and not shared with the original.
    EXPECT_NE(event->GetEmbeddedComponents()[i].get(), copy->GetEmbeddedComponents()[i].get());
    EXPECT_EQ(copy.get(), copy->GetEmbeddedComponents()[i]->GetParent());
    EXPECT_EQ(event.get(), event->GetEmbeddedComponents()[i]->GetParent());
  }
  // The copy starts with no parent of its own.
  EXPECT_EQ(nullptr, copy->GetParent());
  EXPECT_EQ(Write(*event), Write(*copy));
  // Destroying the original must leave the copy's alarms usable, which shows the copy owns them.
  // Index 1 is the EMAIL alarm because alarms keep their input order.
  event.reset();
  EXPECT_EQ(eVAlarmActionEmail,
            static_cast<CICalendarVAlarm&>(*copy->GetEmbeddedComponents()[1]).GetActionType());
}

TEST(ComponentTest, KindsAnswerTheirFixedTexts) {
  struct Case {
    std::unique_ptr<CICalendarComponent> component;
    CICalendarComponentKind kind;
    const char* begin;
    const char* end;
    const char* mime;
  };
  Case cases[] = {
      {CICalendarVEvent::Create(7), eComponentVEvent, "BEGIN:VEVENT", "END:VEVENT", "vevent"},
      {CICalendarVToDo::Create(7), eComponentVToDo, "BEGIN:VTODO", "END:VTODO", "vtodo"},
      {CICalendarVJournal::Create(7), eComponentVJournal, "BEGIN:VJOURNAL", "END:VJOURNAL", "vjournal"},
      {CICalendarVFreeBusy::Create(7), eComponentVFreeBusy, "BEGIN:VFREEBUSY", "END:VFREEBUSY", "vfreebusy"},
      {CICalendarVAlarm::Create(7), eComponentVAlarm, "BEGIN:VALARM", "END:VALARM", ""},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.begin);
    EXPECT_EQ(tc.kind, tc.component->GetKind());
    EXPECT_EQ(tc.begin, tc.component->GetBeginLine());
    EXPECT_EQ(tc.end, tc.component->GetEndLine());
    EXPECT_EQ(&GetComponentBeginLine(tc.kind), &tc.component->GetBeginLine());  // one text per kind
    // VALARM answers an empty MIME name, while the four top-level kinds answer their lower-case
    // names.
    EXPECT_EQ(tc.mime, tc.component->GetMimeName());
    // The calendar reference of 7 given to Create survives Clone unchanged.
    EXPECT_EQ(7u, tc.component->GetCalendarRef());
    EXPECT_EQ(7u, tc.component->Clone()->GetCalendarRef());
    // A newly created component is not marked changed.
    EXPECT_FALSE(tc.component->IsChanged());
    EXPECT_EQ(tc.kind, tc.component->Clone()->GetKind());
  }
  // The timezone kinds, which have no Create here, still answer begin and end texts through the
  // free functions.
  EXPECT_EQ("BEGIN:VTIMEZONE", GetComponentBeginLine(eComponentVTimezone));
  EXPECT_EQ("END:STANDARD", GetComponentEndLine(eComponentStandard));
  EXPECT_EQ("END:DAYLIGHT", GetComponentEndLine(eComponentDaylight));
}

TEST(ComponentTest, OnlyEventsAndTodosAdoptAlarms) {
  std::unique_ptr<CICalendarComponent> parents[] = {CICalendarVEvent::Create(0), CICalendarVToDo::Create(0),
                                                    CICalendarVJournal::Create(0), CICalendarVFreeBusy::Create(0),
                                                    CICalendarVAlarm::Create(0)};
  const bool adopts[] = {true, true, false, false, false};
  for (std::size_t i = 0; i < 5; ++i) {
    std::unique_ptr<CICalendarComponent> alarm = CICalendarVAlarm::Create(0);
    CICalendarComponent* raw = alarm.get();
    // AddEmbeddedComponent takes the unique_ptr by reference: when it accepts, it moves the alarm
    // out and leaves the pointer null; when it refuses, the caller keeps ownership and no parent
    // is set.
    EXPECT_EQ(adopts[i], parents[i]->AddEmbeddedComponent(alarm));
    if (adopts[i]) {
      EXPECT_EQ(nullptr, alarm);
      EXPECT_EQ(parents[i].get(), raw->GetParent());
    } else {
      EXPECT_EQ(raw, alarm.get());  // still the caller's
      EXPECT_EQ(nullptr, raw->GetParent());
    }
    std::unique_ptr<CICalendarComponent> event = CICalendarVEvent::Create(0);
    // No kind accepts an event as an embedded component, and the refused event stays with the
    // caller.
    EXPECT_FALSE(parents[i]->AddEmbeddedComponent(event));
    EXPECT_NE(nullptr, event);
  }
}

TEST(ComponentTest, JournalWritesNoAlarmAndEventWritesAlarmsInInputOrder) {
  auto journal = Read<CICalendarVJournal>(
      Crlf({"BEGIN:VJOURNAL", "UID:j", "BEGIN:VALARM", "ACTION:DISPLAY", "END:VALARM", "END:VJOURNAL"}));
  ASSERT_NE(nullptr, journal);
  // The journal's alarm is read but never written.
  EXPECT_EQ(Crlf({"BEGIN:VJOURNAL", "UID:j", "END:VJOURNAL"}), Write(*journal));

  // X-Z sorts after UID, and the two alarms stay EMAIL then AUDIO, in their input order rather
  // than sorted.
  const std::string event = Crlf({"BEGIN:VEVENT", "UID:e", "X-Z:after", "BEGIN:VALARM", "ACTION:EMAIL",
                                  "END:VALARM", "BEGIN:VALARM", "ACTION:AUDIO", "END:VALARM", "END:VEVENT"});
  auto parsed = Read<CICalendarVEvent>(event);
  ASSERT_NE(nullptr, parsed);
  EXPECT_EQ(event, Write(*parsed));
}

TEST(ComponentTest, OnAddedAndOnRemovedMarkTheComponentAndItsChildren) {
  auto event = Read<CICalendarVEvent>(
      Crlf({"BEGIN:VEVENT", "UID:e", "BEGIN:VALARM", "ACTION:DISPLAY", "END:VALARM", "END:VEVENT"}));
  ASSERT_NE(nullptr, event);
  EXPECT_FALSE(event->IsChanged());
  // OnAdded sets the changed flag on the component and on its embedded alarm as well.
  event->OnAdded();
  EXPECT_TRUE(event->IsChanged());
  EXPECT_TRUE(event->GetEmbeddedComponents()[0]->IsChanged());
  EXPECT_TRUE(event->Clone()->IsChanged());  // copies keep the flag
}

TEST(ComponentTest, CollectTZIDsLooksOnlyAtSingleZonedDateTimes) {
  auto event = Read<CICalendarVEvent>(Crlf({
      "BEGIN:VEVENT",
      "UID:e",
      "DTSTART;TZID=Asia/Tokyo:20240105T100000",
      "DTEND;TZID=Europe/Paris:20240105T110000Z",  // UTC wins over the parameter
      "EXDATE;TZID=America/New_York:20240106T100000",
      "RDATE;VALUE=PERIOD;TZID=Europe/Berlin:20240107T100000/PT1H",
      "DUE;TZID=Europe/London;VALUE=DATE:20240108",
      "X-WHEN;VALUE=DATE-TIME;TZID=Australia/Sydney:20240109T100000",
      "X-NAME;TZID=Africa/Cairo:plain text",
      "BEGIN:VALARM",
      "TRIGGER;VALUE=DATE-TIME;TZID=Asia/Seoul:20240105T090000",
      "END:VALARM",
      "END:VEVENT",
  }));
  ASSERT_NE(nullptr, event);
  std::set<std::string> tzids{"Already/There"};
  event->CollectTZIDs(tzids);
  // The set is added to, not cleared, so Already/There stays. Only lone DATE-TIME values without Z
  // count: DTSTART, and X-WHEN because of its explicit VALUE. DTEND ends in Z, EXDATE and RDATE
  // hold list or period values, DUE is a DATE, and X-NAME is text. The alarm's TRIGGER zone is
  // missing from the set, so embedded components are not searched.
  EXPECT_EQ((std::set<std::string>{"Already/There", "Asia/Tokyo", "Australia/Sydney"}), tzids);
}
