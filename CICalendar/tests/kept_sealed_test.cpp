// A component kept as its written text is sealed: an edit would not show in the text it writes,
// and a read of what keeping dropped would answer as for a component without it. Both stop at
// a debug assertion and throw, and the component still writes its text unchanged. What filing
// and writing need stays readable. The scratch text behind keeping stays small between calls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarDuration.h"
#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarRecurrenceSet.h"
#include "CICalendar/CICalendarVAlarm.h"
#include "CICalendar/CICalendarVEvent.h"
#include "CICalendar/CICalendarVFreeBusy.h"
#include "CICalendar/CICalendarVToDo.h"
#include "CalendarTestSupport.h"

using iCal::CICalendar;
using iCal::CICalendarComponent;
using iCal::CICalendarComponentRecur;

namespace {

// Holds a recurring master with an alarm, an overriding instance of the same UID, a completed
// to-do and a free-busy block. The DTSTART TZID names a zone with no VTIMEZONE.
const std::string kCalendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Sealed//Test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:e\r\nSEQUENCE:4\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Sealed/Zone:20240105T100000\r\n"
    "DURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:master\r\nSTATUS:CONFIRMED\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nX-VEZIDIZE-PRIVATE-RURL:/alarm\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:e\r\nRECURRENCE-ID:20240106T090000Z\r\nSUMMARY:moved\r\nEND:VEVENT\r\n"
    "BEGIN:VTODO\r\nUID:t\r\nSTATUS:COMPLETED\r\nPRIORITY:2\r\nDUE:20240201T100000Z\r\nEND:VTODO\r\n"
    "BEGIN:VFREEBUSY\r\nUID:f\r\nDTSTART:20240101T100000Z\r\nDTEND:20240101T120000Z\r\nEND:VFREEBUSY\r\n"
    "END:VCALENDAR\r\n";

// forCache selects the text written for a client's cache, which is compared alongside the normal
// text.
std::string Written(CICalendarComponent& component, bool forCache) {
  std::ostringstream out;
  component.Generate(out, forCache);
  return out.str();
}

std::string Written(CICalendar& calendar) {
  std::ostringstream out;
  calendar.Generate(out, false);
  return out.str();
}

class KeptSealed : public ::testing::Test {
 protected:
  // The same text is read twice, once kept as written text and once normally, so each kept answer
  // can be compared with a normal read.
  void SetUp() override {
    kept.SetKeepComponentsAsText(true);
    ASSERT_TRUE(iCalTest::ParseText(kept, kCalendar));
    ASSERT_TRUE(iCalTest::ParseText(normal, kCalendar));
  }
  // Looks a component up by DB index and key and dereferences it. The keys used are ones kCalendar
  // files, e.g. "u:e" for the master and "r:e20240106T090000Z" for its instance.
  CICalendarComponent& Kept(int32_t index, const std::string& key) { return *kept.GetDB(index).Find(key); }
  CICalendarComponent& Normal(int32_t index, const std::string& key) { return *normal.GetDB(index).Find(key); }

  CICalendar kept;
  CICalendar normal;
};

// A parse failure is reported as a test failure, but the property is still returned.
iCal::CICalendarProperty Line(const char* text) {
  iCal::CICalendarProperty property;
  EXPECT_TRUE(property.Parse(text));
  return property;
}

// name labels the failure trace. run takes the component to act on, though some lambdas ignore it
// and act on a captured reference instead.
struct Operation {
  const char* name;
  std::function<void(CICalendarComponent&)> run;
};

// Every way to change a component that the library offers.
const std::vector<Operation>& Edits() {
  // Built once and shared. The second entry passes a temporary so that the rvalue form of
  // AddProperty is covered as well as the copying one.
  static const std::vector<Operation> edits = {
      {"AddProperty", [](CICalendarComponent& c) { c.AddProperty(Line("SUMMARY:edited")); }},
      {"AddPropertyMoved", [](CICalendarComponent& c) { c.AddProperty(iCal::CICalendarProperty(Line("X-A:b"))); }},
      {"RemoveProperties", [](CICalendarComponent& c) { c.RemoveProperties("SEQUENCE"); }},
      {"TakeTextProperty", [](CICalendarComponent& c) { std::string text; c.TakeTextProperty("SUMMARY", text); }},
      {"ChangeableProperties", [](CICalendarComponent& c) { c.GetProperties().clear(); }},
      {"MarkChanged", [](CICalendarComponent& c) { c.MarkChanged(); }},
      {"SetSequence", [](CICalendarComponent& c) { c.SetSequence(9); }},
      {"AssignUID", [](CICalendarComponent& c) { c.AssignUID("other"); }},
      {"StampDTSTAMP", [](CICalendarComponent& c) { c.StampDTSTAMP(); }},
      {"StampLastModified", [](CICalendarComponent& c) { c.StampLastModified(); }},
      {"ResetIdentity", [](CICalendarComponent& c) { c.ResetIdentity(); }},
      {"FinishParse", [](CICalendarComponent& c) { c.FinishParse(); }},
      {"AddUnknownComponentText",
       [](CICalendarComponent& c) { c.AddUnknownComponentText("BEGIN:X-A\r\nX-B:c\r\nEND:X-A\r\n"); }},
      {"RemoveUnknownComponents", [](CICalendarComponent& c) { c.RemoveUnknownComponents(); }},
      {"AddEmbeddedComponent",
       [](CICalendarComponent& c) {
         // Create(0) gives an alarm that belongs to no calendar; AddEmbeddedComponent takes it by
         // unique_ptr reference.
         std::unique_ptr<CICalendarComponent> alarm = iCal::CICalendarVAlarm::Create(0);
         c.AddEmbeddedComponent(alarm);
       }},
  };
  return edits;
}

TEST_F(KeptSealed, EveryEditIsRefusedAndTheTextStays) {
  for (int32_t index : {CICalendar::eVEventDB, CICalendar::eVToDoDB, CICalendar::eVFreeBusyDB}) {
    for (const auto& entry : kept.GetDB(index)) {
      CICalendarComponent& component = *entry.second;
      // Both texts and the sequence are captured before any edit, so each refusal can be checked
      // against them.
      const std::string text = Written(component, false);
      const std::string forCache = Written(component, true);
      const int32_t sequence = component.GetSequence();
      for (const Operation& edit : Edits()) {
        SCOPED_TRACE(entry.first + " " + edit.name);
        // The edit must be refused, and after it both written texts and SEQUENCE must match what
        // was captured.
        EXPECT_REFUSED(edit.run(component));
        EXPECT_EQ(text, Written(component, false));
        EXPECT_EQ(forCache, Written(component, true));
        EXPECT_EQ(sequence, component.GetSequence());
      }
    }
  }
  // Written whole as before, and as the normal read writes it.
  EXPECT_EQ(Written(normal), Written(kept));
}

TEST_F(KeptSealed, TheChildrenItKeepsAndItsCopiesAreSealedToo) {
  // The master's alarm stays as a child because it carries a cache text.
  CICalendarComponent& master = Kept(CICalendar::eVEventDB, "u:e");
  // The alarm carries a cache text, so the children stay for writing to a client's cache.
  ASSERT_EQ(1u, master.GetEmbeddedComponents().size());
  CICalendarComponent& alarm = *master.GetEmbeddedComponents().front();
  // Captured before the child edits, to show that refusals on the alarm leave the master's cache
  // text as it was.
  const std::string forCache = Written(master, true);
  for (const Operation& edit : Edits()) {
    SCOPED_TRACE(edit.name);
    // An alarm ignores MarkChanged: it changes nothing to refuse.
    if (std::string(edit.name) == "MarkChanged") continue;
    EXPECT_REFUSED(edit.run(alarm));
  }
  EXPECT_EQ(forCache, Written(master, true));

  // A clone of a sealed master writes the same cache text and is sealed too, and so are its
  // children.
  std::unique_ptr<CICalendarComponent> copy = master.Clone();
  EXPECT_EQ(forCache, Written(*copy, true));
  EXPECT_REFUSED(copy->MarkChanged());
  EXPECT_REFUSED(copy->GetEmbeddedComponents().front()->AddProperty(Line("X-A:b")));
}

// A read of what keeping dropped would answer as for a component without it.
TEST_F(KeptSealed, ReadsOfWhatWasDroppedAreRefused) {
  // A normal read answers COMPLETED. The kept to-do must refuse, rather than answer as a to-do
  // without STATUS would.
  auto& keptTodo = dynamic_cast<iCal::CICalendarVToDo&>(Kept(CICalendar::eVToDoDB, "u:t"));
  auto& normalTodo = dynamic_cast<iCal::CICalendarVToDo&>(Normal(CICalendar::eVToDoDB, "u:t"));
  ASSERT_EQ(iCal::eVToDoStatusCompleted, normalTodo.GetStatus());
  auto& keptEvent = dynamic_cast<iCal::CICalendarVEvent&>(Kept(CICalendar::eVEventDB, "u:e"));
  auto& keptInstance = dynamic_cast<CICalendarComponentRecur&>(Kept(CICalendar::eVEventDB, "r:e20240106T090000Z"));
  auto& keptFreeBusy = dynamic_cast<iCal::CICalendarVFreeBusy&>(Kept(CICalendar::eVFreeBusyDB, "f"));

  // Every lambda ignores its argument and reads through a captured reference. keptEvent is passed
  // only to fit the Operation signature.
  const std::vector<Operation> reads = {
      {"VTODO GetStatus", [&](CICalendarComponent&) { (void)keptTodo.GetStatus(); }},
      {"VTODO GetPriority", [&](CICalendarComponent&) { (void)keptTodo.GetPriority(); }},
      {"VTODO GetDue", [&](CICalendarComponent&) { (void)keptTodo.GetDue(); }},
      {"VTODO HasCompleted", [&](CICalendarComponent&) { (void)keptTodo.HasCompleted(); }},
      {"VEVENT GetStatus", [&](CICalendarComponent&) { (void)keptEvent.GetStatus(); }},
      {"GetSummary", [&](CICalendarComponent&) { (void)keptEvent.GetSummary(); }},
      {"GetStart", [&](CICalendarComponent&) { (void)keptEvent.GetStart(); }},
      {"HasEnd", [&](CICalendarComponent&) { (void)keptEvent.HasEnd(); }},
      {"GetDTSTAMP", [&](CICalendarComponent&) { (void)keptEvent.GetDTSTAMP(); }},
      {"GetRecurrenceSet", [&](CICalendarComponent&) { (void)keptEvent.GetRecurrenceSet(); }},
      {"instance GetStart", [&](CICalendarComponent&) { (void)keptInstance.GetStart(); }},
      {"VFREEBUSY GetEnd", [&](CICalendarComponent&) { (void)keptFreeBusy.GetEnd(); }},
      {"typed text read",
       [&](CICalendarComponent&) {
         std::string summary;
         keptEvent.GetPropertyValue("SUMMARY", summary);
       }},
      {"typed date-time read of an instance through its master",
       [&](CICalendarComponent&) {
         iCal::CICalendarDateTime start;
         // The instance has no DTSTART line of its own, so this read goes through its master.
         keptInstance.GetPropertyValue("DTSTART", start);
       }},
      {"typed duration read",
       [&](CICalendarComponent&) {
         iCal::CICalendarDuration duration;
         keptEvent.GetPropertyValue("DURATION", duration);
       }},
      {"HasProperty", [&](CICalendarComponent&) { (void)keptEvent.HasProperty("DTSTART"); }},
      {"rules", [&](CICalendarComponent&) {
         iCal::CICalendarRecurrenceSet set;
         keptEvent.GetRecurrenceRules("RRULE", set, true);
       }},
  };
  for (const Operation& read : reads) {
    SCOPED_TRACE(read.name);
    // Each read is refused; none of them may quietly return a default.
    EXPECT_REFUSED(read.run(keptEvent));
  }
}

// What filing and writing read stays: kind, key, UID, SEQUENCE (an instance's through its
// master), RECURRENCE-ID, master, cache texts, TZIDs and the text.
TEST_F(KeptSealed, WhatFilingAndWritingNeedIsStillAnswered) {
  // Looked up the same way filing would, by kind and key.
  auto& master = dynamic_cast<CICalendarComponentRecur&>(Kept(CICalendar::eVEventDB, "u:e"));
  auto& instance = dynamic_cast<CICalendarComponentRecur&>(Kept(CICalendar::eVEventDB, "r:e20240106T090000Z"));
  auto& normalInstance = dynamic_cast<CICalendarComponentRecur&>(Normal(CICalendar::eVEventDB, "r:e20240106T090000Z"));
  EXPECT_EQ("e", master.GetUID());
  EXPECT_EQ(4, master.GetSequence());
  // The instance has no SEQUENCE line, so both the kept and the normal instance answer with the
  // master's 4.
  EXPECT_EQ(normalInstance.GetSequence(), instance.GetSequence());
  EXPECT_EQ(4, instance.GetSequence());
  EXPECT_EQ(&master, instance.GetMaster());
  EXPECT_TRUE(instance.HasRecurrenceID());
  EXPECT_EQ("20240106T090000Z", instance.GetRecurrenceID().GetText());
  int32_t sequence = 0;
  // A SEQUENCE read with an explicit integer type is still answered, unlike the text, date-time
  // and duration reads refused above.
  EXPECT_TRUE(instance.GetPropertyValue("SEQUENCE", sequence, iCal::eValueInteger));
  EXPECT_EQ(4, sequence);
  std::set<std::string> tzids;
  // Still reports the zone named in the kept text, although the calendar has no VTIMEZONE for it.
  master.CollectTZIDs(tzids);
  EXPECT_EQ(std::set<std::string>{"Sealed/Zone"}, tzids);
  // The kept master's cache text matches that of a normally read master.
  EXPECT_EQ(Written(Normal(CICalendar::eVEventDB, "u:e"), true), Written(master, true));
  // Keeping again changes nothing.
  master.KeepAsWrittenText();
  // A second KeepAsWrittenText on an already kept component is accepted and leaves it kept.
  EXPECT_TRUE(master.IsKeptAsWrittenText());
}

TEST(KeptSealedKinds, OnlyTheFourKeptKindsAreKept) {
  CICalendar calendar;
  ASSERT_TRUE(iCalTest::ParseText(calendar,
                                  "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Sealed/Kinds\r\nBEGIN:STANDARD\r\n"
                                  "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n"
                                  "END:STANDARD\r\nEND:VTIMEZONE\r\nEND:VCALENDAR\r\n"));
  // A VTIMEZONE is not a kept kind, so keeping it is refused, it stays unkept, and its STANDARD
  // child refuses too.
  CICalendarComponent& zone = *calendar.GetVTimezones().Find("Sealed/Kinds");
  EXPECT_REFUSED(zone.KeepAsWrittenText());
  EXPECT_FALSE(zone.IsKeptAsWrittenText());
  EXPECT_REFUSED(zone.GetEmbeddedComponents().front()->KeepAsWrittenText());
}

// Keeping a component of megabytes leaves no more scratch room on the thread than a small one.
TEST(KeptScratch, StaysSmallAfterALargeComponent) {
  CICalendar calendar;
  calendar.SetKeepComponentsAsText(true);
  // 4u << 20 is 4 MiB of 'x'. The scratch room must drop back to at most 64u << 10, which is 64
  // KiB, once keeping ends.
  const std::string description(4u << 20, 'x');
  ASSERT_TRUE(iCalTest::ParseText(calendar, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:large\r\nDESCRIPTION:" +
                                                description + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
  // Only after the large event is kept does the scratch size say anything.
  ASSERT_TRUE(calendar.GetVEvents().Find("u:large")->IsKeptAsWrittenText());
  EXPECT_LE(CICalendarComponent::GetKeepScratchRoom(), 64u << 10);
}

}  // namespace
