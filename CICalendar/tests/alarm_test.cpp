// Alarms: the typed view loaded at FinishParse (action, trigger, repetition, private state),
// the action objects' loading, writing and removal of their properties, copies, and the
// alarm's indifference to change marking.
#include <gtest/gtest.h>

#include <string>

#include "ComponentTestSupport.h"

using namespace iCal;
using comptest::Crlf;
using comptest::Prop;

namespace {

// Builds an alarm as the parser does: every line becomes a property first, then FinishParse loads
// the typed fields from those properties.
std::unique_ptr<CICalendarVAlarm> Alarm(std::initializer_list<const char*> lines) {
  std::unique_ptr<CICalendarVAlarm> alarm = std::make_unique<CICalendarVAlarm>(0);
  for (const char* line : lines) alarm->AddProperty(Prop(line));
  alarm->FinishParse();
  return alarm;
}

// Writes only the alarm's properties, without BEGIN and END lines, so the tests compare bodies
// against plain property lines.
std::string Body(CICalendarVAlarm& alarm) {
  std::ostringstream out;
  alarm.GenerateProperties(out);
  return out.str();
}

}  // namespace

// These defaults are what FinishParse leaves when a property is absent. The later tests rely on
// PT1H and 19700101T000000 to show that a trigger form was not taken.
TEST(AlarmTest, AnEmptyAlarmHasTheDefaults) {
  auto alarm = Alarm({});
  EXPECT_EQ(eVAlarmActionDisplay, alarm->GetActionType());
  EXPECT_EQ(eVAlarmActionDisplay, alarm->GetAction().GetType());
  EXPECT_EQ("", static_cast<const CICalendarVAlarm::CICalendarVAlarmDisplay&>(alarm->GetAction()).GetDescription());
  EXPECT_FALSE(alarm->IsTriggerOnDateTime());
  EXPECT_EQ("PT1H", alarm->GetTriggerDuration().GetText());
  EXPECT_TRUE(alarm->IsTriggerRelatedToStart());
  EXPECT_EQ(0, alarm->GetRepeatCount());
  EXPECT_EQ("PT5M", alarm->GetRepeatInterval().GetText());
  EXPECT_EQ(eVAlarmStatusPending, alarm->GetAlarmStatus());
  EXPECT_EQ("19700101T000000", alarm->GetLastTrigger().GetText());
  EXPECT_EQ("19700101T000000", alarm->GetTriggerDateTime().GetText());
  EXPECT_EQ("", alarm->GetDBKey());
}

// type is the action word the alarm records, and objectType is the kind of action object built.
// PROCEDURE is known as a word but gets the unknown object, lower-case words match nothing, and a
// non-text ACTION keeps the display default.
TEST(AlarmTest, ActionWords) {
  struct Case {
    const char* line;
    CICalendarVAlarmActionType type;
    CICalendarVAlarmActionType objectType;
  } cases[] = {
      {"ACTION:AUDIO", eVAlarmActionAudio, eVAlarmActionAudio},
      {"ACTION:DISPLAY", eVAlarmActionDisplay, eVAlarmActionDisplay},
      {"ACTION:EMAIL", eVAlarmActionEmail, eVAlarmActionEmail},
      {"ACTION:PROCEDURE", eVAlarmActionProcedure, eVAlarmActionUnknown},
      {"ACTION:audio", eVAlarmActionUnknown, eVAlarmActionUnknown},
      {"ACTION:X-SMS", eVAlarmActionUnknown, eVAlarmActionUnknown},
      {"ACTION;VALUE=INTEGER:1", eVAlarmActionDisplay, eVAlarmActionDisplay},  // not text: as before
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.line);
    auto alarm = Alarm({tc.line, "DESCRIPTION:d", "SUMMARY:s"});
    EXPECT_EQ(tc.type, alarm->GetActionType());
    EXPECT_EQ(tc.objectType, alarm->GetAction().GetType());
    // Loading the action reads DESCRIPTION and SUMMARY without removing them, so all three
    // properties remain.
    EXPECT_EQ(3u, alarm->GetProperties().size());  // the properties all stay
  }
}

// RELATED takes effect only as exactly END; FOO and lower-case end count as start. A DATE-TIME
// trigger keeps the PT1H duration and ignores its RELATED, and a TEXT trigger is not taken at all.
TEST(AlarmTest, TriggerForms) {
  struct Case {
    std::vector<const char*> lines;
    bool onDateTime, relatedStart;
    const char* duration;
    const char* dateTime;
  } cases[] = {
      {{"TRIGGER;RELATED=END:-PT10M"}, false, false, "-PT10M", "19700101T000000"},
      {{"TRIGGER;RELATED=START:PT10M"}, false, true, "PT10M", "19700101T000000"},
      {{"TRIGGER;RELATED=FOO:PT10M"}, false, true, "PT10M", "19700101T000000"},
      {{"TRIGGER;RELATED=end:PT10M"}, false, true, "PT10M", "19700101T000000"},
      {{"TRIGGER;VALUE=DATE-TIME;RELATED=END:20240105T090000Z"}, true, true, "PT1H", "20240105T090000Z"},
      {{"TRIGGER;VALUE=TEXT:soon"}, false, true, "PT1H", "19700101T000000"},
      // Only the first TRIGGER counts.
      {{"TRIGGER;RELATED=END:-PT5M", "TRIGGER;VALUE=DATE-TIME:20240105T090000Z"}, false, false, "-PT5M",
       "19700101T000000"},
  };
  for (const auto& tc : cases) {
    auto alarm = std::make_unique<CICalendarVAlarm>(0);
    for (const char* line : tc.lines) alarm->AddProperty(Prop(line));
    alarm->FinishParse();
    SCOPED_TRACE(tc.lines[0]);
    EXPECT_EQ(tc.onDateTime, alarm->IsTriggerOnDateTime());
    EXPECT_EQ(tc.relatedStart, alarm->IsTriggerRelatedToStart());
    EXPECT_EQ(tc.duration, alarm->GetTriggerDuration().GetText());
    EXPECT_EQ(tc.dateTime, alarm->GetTriggerDateTime().GetText());
  }
}

TEST(AlarmTest, RepetitionAndPrivateState) {
  auto alarm = Alarm({"REPEAT:3", "DURATION:PT2M", "X-VEZIDIZE-ALARM-STATUS:DISABLED",
                      "X-VEZIDIZE-LAST-TRIGGER:20240105T090000Z"});
  EXPECT_EQ(3, alarm->GetRepeatCount());
  EXPECT_EQ("PT2M", alarm->GetRepeatInterval().GetText());
  EXPECT_EQ(eVAlarmStatusDisabled, alarm->GetAlarmStatus());
  EXPECT_EQ("20240105T090000Z", alarm->GetLastTrigger().GetText());

  // An unrecognised status word such as done falls back to pending, the same as PENDING itself.
  const std::pair<const char*, CICalendarVAlarmStatus> words[] = {{"X-VEZIDIZE-ALARM-STATUS:PENDING", eVAlarmStatusPending},
                                                                  {"X-VEZIDIZE-ALARM-STATUS:COMPLETED", eVAlarmStatusCompleted},
                                                                  {"X-VEZIDIZE-ALARM-STATUS:done", eVAlarmStatusPending}};
  for (const auto& w : words) EXPECT_EQ(w.second, Alarm({w.first})->GetAlarmStatus()) << w.first;
}

TEST(AlarmTest, ActionsLoadTheirProperties) {
  // The speak text comes back unescaped, with the backslash-comma read as a plain comma.
  auto audio = Alarm({"ACTION:AUDIO", "X-VEZIDIZE-SPEAK-TEXT:Wake up\\, now"});
  EXPECT_EQ("Wake up, now",
            static_cast<const CICalendarVAlarm::CICalendarVAlarmAudio&>(audio->GetAction()).GetSpeakText());

  auto email = Alarm({"ACTION:EMAIL", "DESCRIPTION:body", "SUMMARY:subject", "ATTENDEE:mailto:a@x",
                      "ATTENDEE;VALUE=TEXT:not an address", "ATTENDEE:mailto:b@x"});
  const auto& mail = static_cast<const CICalendarVAlarm::CICalendarVAlarmEmail&>(email->GetAction());
  EXPECT_EQ("body", mail.GetDescription());
  EXPECT_EQ("subject", mail.GetSummary());
  EXPECT_EQ((std::vector<std::string>{"mailto:a@x", "mailto:b@x"}), mail.GetAttendees());
}

TEST(AlarmTest, ActionsWriteAndRemoveTheirProperties) {
  auto alarm = Alarm({"ACTION:DISPLAY", "DESCRIPTION:one", "DESCRIPTION:two", "TRIGGER:-PT5M"});
  // AddProperties replaces the action's properties rather than appending, so the second
  // DESCRIPTION disappears. The expected bodies list properties in name order.
  alarm->GetAction().AddProperties(*alarm);
  EXPECT_EQ(Crlf({"ACTION:DISPLAY", "DESCRIPTION:one", "TRIGGER:-PT5M"}), Body(*alarm));

  CICalendarVAlarm::CICalendarVAlarmDisplay empty;
  // An empty display action still writes an empty DESCRIPTION. RemoveProperties then takes away
  // only what the action owns, leaving ACTION and TRIGGER.
  empty.AddProperties(*alarm);
  EXPECT_EQ(Crlf({"ACTION:DISPLAY", "DESCRIPTION:", "TRIGGER:-PT5M"}), Body(*alarm));
  empty.RemoveProperties(*alarm);
  EXPECT_EQ(Crlf({"ACTION:DISPLAY", "TRIGGER:-PT5M"}), Body(*alarm));

  CICalendarVAlarm::CICalendarVAlarmEmail mail;
  mail.SetDescription("a;b");
  mail.GetAttendees() = {"mailto:z@x", "mailto:y@x"};
  mail.AddProperties(*alarm);
  // The email action writes attendees in list order, escapes the semicolon in its description and
  // writes an empty SUMMARY.
  EXPECT_EQ(Crlf({"ACTION:DISPLAY", "ATTENDEE:mailto:z@x", "ATTENDEE:mailto:y@x", "DESCRIPTION:a\\;b", "SUMMARY:",
                  "TRIGGER:-PT5M"}),
            Body(*alarm));
  mail.RemoveProperties(*alarm);
  EXPECT_EQ(Crlf({"ACTION:DISPLAY", "TRIGGER:-PT5M"}), Body(*alarm));

  CICalendarVAlarm::CICalendarVAlarmAudio audio("speak");
  audio.AddProperties(*alarm);
  EXPECT_EQ(Crlf({"ACTION:DISPLAY", "TRIGGER:-PT5M", "X-VEZIDIZE-SPEAK-TEXT:speak"}), Body(*alarm));
  audio.RemoveProperties(*alarm);

  // The unknown action has no properties of its own, so adding and removing it leave the body
  // unchanged.
  CICalendarVAlarm::CICalendarVAlarmUnknown unknown;
  unknown.AddProperties(*alarm);
  unknown.RemoveProperties(*alarm);
  EXPECT_EQ(Crlf({"ACTION:DISPLAY", "TRIGGER:-PT5M"}), Body(*alarm));
}

TEST(AlarmTest, CopiesOwnTheirAction) {
  auto alarm = Alarm({"ACTION:EMAIL", "ATTENDEE:mailto:a@x", "REPEAT:2", "TRIGGER;RELATED=END:PT0S"});
  auto copy = alarm->Clone();
  const auto& original = alarm->GetAction();
  // The original is destroyed before the copy is examined, so the copy's action, attendees, repeat
  // count and trigger relation must all be its own. The address check compares only pointers.
  alarm.reset();
  auto& copied = static_cast<CICalendarVAlarm&>(*copy);
  EXPECT_NE(&original, &copied.GetAction());
  EXPECT_EQ((std::vector<std::string>{"mailto:a@x"}),
            static_cast<const CICalendarVAlarm::CICalendarVAlarmEmail&>(copied.GetAction()).GetAttendees());
  EXPECT_EQ(2, copied.GetRepeatCount());
  EXPECT_FALSE(copied.IsTriggerRelatedToStart());
  EXPECT_EQ(eVAlarmActionEmail, copied.GetActionType());
}

TEST(AlarmTest, MarkingChangesNothing) {
  auto alarm = Alarm({"ACTION:DISPLAY", "SEQUENCE:3"});
  const std::string before = Body(*alarm);
  // Marking an alarm changed neither bumps SEQUENCE nor rewrites a property, and IsChanged stays
  // false.
  alarm->MarkChanged();
  EXPECT_EQ(before, Body(*alarm));
  EXPECT_EQ(3, alarm->GetSequence());
  EXPECT_FALSE(alarm->IsChanged());
}

TEST(AlarmTest, AlarmsInsideEventsRoundTrip) {
  const std::string text = Crlf({
      "BEGIN:VEVENT", "DTSTART:20240105T100000Z", "UID:e",
      "BEGIN:VALARM", "ACTION:EMAIL", "ATTENDEE;CN=\"Doe, J\":mailto:j@x", "DESCRIPTION:Hi\\nthere",
      "SUMMARY:s", "TRIGGER;RELATED=END:-P1DT2H", "END:VALARM",
      "BEGIN:VALARM", "ACTION:AUDIO", "ATTACH;FMTTYPE=audio/basic:http://x/y.wav", "DURATION:PT15M",
      "REPEAT:4", "TRIGGER;VALUE=DATE-TIME:20240105T080000Z", "X-VEZIDIZE-ALARM-STATUS:COMPLETED", "END:VALARM",
      "END:VEVENT"});
  // The reader finishes each VALARM at its end line and offers it to the event. Writing back must
  // then reproduce the text byte for byte, including the quoted CN, the escaped newline and the
  // ATTACH parameter.
  auto event = comptest::Read<CICalendarVEvent>(text);
  ASSERT_NE(nullptr, event);
  ASSERT_EQ(2u, event->GetEmbeddedComponents().size());
  EXPECT_EQ(text, comptest::Write(*event));
  // Embedded alarms keep their input order, so index 1 is the audio alarm with the date-time
  // trigger.
  const auto& second = static_cast<const CICalendarVAlarm&>(*event->GetEmbeddedComponents()[1]);
  EXPECT_EQ(4, second.GetRepeatCount());
  EXPECT_TRUE(second.IsTriggerOnDateTime());
  EXPECT_EQ(eVAlarmStatusCompleted, second.GetAlarmStatus());
}
