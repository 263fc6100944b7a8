// Recurring components: timing from DTSTART, DTEND and DURATION with the end correction,
// database keys, the RANGE flags, the recurrence set, and what an instance takes from its
// master once linked. Also the kinds' own members (VEVENT, VTODO, VFREEBUSY).
#include <gtest/gtest.h>

#include <string>

#include "ComponentTestSupport.h"

using namespace iCal;
using comptest::Crlf;
using comptest::Read;

namespace {

std::string Event(std::initializer_list<const char*> body, const char* kind = "VEVENT") {
  std::string text = std::string("BEGIN:") + kind + "\r\n";
  for (const char* line : body) text.append(line).append("\r\n");
  return text + "END:" + kind + "\r\n";
}

std::string Zoned(const CICalendarDateTime& dt) {
  return dt.GetText() + (dt.mTimezone.mTZID.empty() ? "" : "@" + dt.mTimezone.mTZID);
}

// What a component database does when it files an instance beside its master.
void Link(CICalendarComponentRecur& instance, CICalendarComponentRecur& master) {
  instance.SetMaster(&master);
  instance.TakeMasterTiming();
}

}  // namespace

struct TimingCase {
  std::vector<const char*> lines;
  const char* start;
  const char* end;
  bool hasEnd;
  bool endFromDuration;
};

TEST(ComponentRecurTest, TimingTable) {
  const TimingCase cases[] = {
      // A date end before a date start: the day after the start, counted as from a duration.
      {{"DTSTART;VALUE=DATE:20240105", "DTEND;VALUE=DATE:20240104"}, "20240105", "20240106", true, true},
      // A date-time end before the start: midnight after the start, in the start's zone.
      {{"DTSTART;TZID=Asia/Tokyo:20240105T100000", "DTEND:20240105T090000"}, "20240105T100000@Asia/Tokyo",
       "20240106T000000@Asia/Tokyo", true, false},
      {{"DTSTART:20240105T100000", "DTEND:20240105T100000"}, "20240105T100000", "20240105T100000", true, false},
      {{"DTSTART:20240105T100000", "DURATION:PT1H"}, "20240105T100000", "20240105T110000", false, true},
      // A negative duration ends before the start, which the correction then moves.
      {{"DTSTART:20240105T100000", "DURATION:-P1D"}, "20240105T100000", "20240106T000000", false, false},
      {{"DTSTART:20240105T100000"}, "20240105T100000", "20240105T100000", false, false},
      // Without a start nothing is corrected.
      {{"DTEND:20240105T090000"}, "19700101T000000", "20240105T090000", true, false},
      // DTEND wins over DURATION.
      {{"DTSTART:20240105T100000Z", "DTEND:20240105T120000Z", "DURATION:PT1H"}, "20240105T100000Z",
       "20240105T120000Z", true, false},
      // A duration carries across the month.
      {{"DTSTART:20240131T230000", "DURATION:P1DT2H"}, "20240131T230000", "20240202T010000", false, true},
  };
  for (const auto& tc : cases) {
    std::string text = "BEGIN:VEVENT\r\n";
    for (const char* line : tc.lines) text.append(line).append("\r\n");
    text += "END:VEVENT\r\n";
    SCOPED_TRACE(text);
    auto event = Read<CICalendarVEvent>(text);
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(tc.start, Zoned(event->GetStart()));
    EXPECT_EQ(tc.end, Zoned(event->GetEnd()));
    EXPECT_EQ(tc.hasEnd, event->HasEnd());
    EXPECT_EQ(tc.endFromDuration, event->IsEndFromDuration());
    EXPECT_EQ(tc.lines.size(), event->GetProperties().size());  // the properties are never changed
  }
}

TEST(ComponentRecurTest, HugeDurationsDoNotOverflow) {
  // The length is counted in 32 bits and wraps, as the format always has; nothing else
  // overflows. P99999999W wraps to -1730067072 s, an end in 1969 that the correction moves
  // to the midnight after the start; P7102W wraps to 322304 s; P3000W still fits.
  const struct {
    const char* duration;
    const char* end;
    bool endFromDuration;
  } cases[] = {
      {"DURATION:P99999999W", "20240106T000000", false},
      {"DURATION:P7102W", "20240109T033144", true},
      {"DURATION:P3000W", "20810704T100000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration);
    auto event = Read<CICalendarVEvent>(Event({"DTSTART:20240105T100000", c.duration}));
    ASSERT_NE(nullptr, event);
    EXPECT_EQ("20240105T100000", Zoned(event->GetStart()));
    EXPECT_EQ(c.end, Zoned(event->GetEnd()));
    EXPECT_EQ(c.endFromDuration, event->IsEndFromDuration());
  }
}

TEST(ComponentRecurTest, KeysOfMastersAndInstances) {
  auto instance =
      Read<CICalendarVEvent>(Event({"UID:abc", "RECURRENCE-ID:20240105T100000Z", "DTSTART:20240105T110000Z"}));
  ASSERT_NE(nullptr, instance);
  EXPECT_EQ("r:abc20240105T100000Z", instance->GetDBKey());
  EXPECT_FALSE(instance->IsMaster());
  EXPECT_EQ("u:abc", instance->GetMasterDBKey());

  auto master = Read<CICalendarVEvent>(Event({"UID:abc"}));
  EXPECT_EQ("u:abc", master->GetDBKey());
  EXPECT_TRUE(master->IsMaster());
  // Without UID (or with an empty one) a key of its own, which no UID gives.
  auto anonymous = Read<CICalendarVEvent>(Event({"SUMMARY:no uid"}));
  auto another = Read<CICalendarVEvent>(Event({"UID:", "SUMMARY:empty uid"}));
  auto anonymousInstance = Read<CICalendarVEvent>(Event({"RECURRENCE-ID:20240105T100000Z"}));
  EXPECT_EQ("u#", anonymous->GetDBKey().substr(0, 2));
  EXPECT_EQ("u#", another->GetDBKey().substr(0, 2));
  EXPECT_EQ("r#", anonymousInstance->GetDBKey().substr(0, 2));
  EXPECT_LT(anonymous->GetDBKey(), another->GetDBKey());
  EXPECT_EQ(CICalendarComponentRecur::MakeUnidentifiedKey(false, 0x1f), "u#000000000000001f");

  // The zone is no part of the key.
  auto tokyo = Read<CICalendarVEvent>(Event({"UID:abc", "RECURRENCE-ID;TZID=Asia/Tokyo:20240105T100000"}));
  auto paris = Read<CICalendarVEvent>(Event({"UID:abc", "RECURRENCE-ID;TZID=Europe/Paris:20240105T100000"}));
  EXPECT_EQ(tokyo->GetDBKey(), paris->GetDBKey());
  auto date = Read<CICalendarVEvent>(Event({"UID:abc", "RECURRENCE-ID;VALUE=DATE:20240105"}));
  EXPECT_EQ("r:abc20240105", date->GetDBKey());

  // A RECURRENCE-ID that is not a date-time leaves a master.
  auto text = Read<CICalendarVEvent>(Event({"UID:abc", "RECURRENCE-ID;VALUE=TEXT:soon"}));
  EXPECT_TRUE(text->IsMaster());
  EXPECT_EQ("u:abc", text->GetDBKey());

  EXPECT_EQ("u:x", CICalendarComponentRecur::MakeMasterKey("x"));
  EXPECT_EQ("r:x20240105", CICalendarComponentRecur::MakeInstanceKey("x", "20240105"));
}

TEST(ComponentRecurTest, RangeFlags) {
  struct Case {
    const char* line;
    bool future, prior;
  } cases[] = {
      {"RECURRENCE-ID;RANGE=THISANDFUTURE:20240105T100000Z", true, false},
      {"RECURRENCE-ID;RANGE=THISANDPRIOR:20240105T100000Z", false, true},
      {"RECURRENCE-ID;RANGE=thisandfuture:20240105T100000Z", false, false},
      {"RECURRENCE-ID:20240105T100000Z", false, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.line);
    auto event = Read<CICalendarVEvent>(Event({"UID:a", tc.line}));
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(tc.future, event->IsThisAndFuture());
    EXPECT_EQ(tc.prior, event->IsThisAndPrior());
  }
}

TEST(ComponentRecurTest, RecurrenceSetOnlyWithRulesOrDates) {
  auto plain = Read<CICalendarVEvent>(Event({"UID:a", "DTSTART:20240105T100000Z"}));
  EXPECT_EQ(nullptr, plain->GetRecurrenceSet());
  auto recurring = Read<CICalendarVEvent>(Event({"UID:a", "DTSTART:20240105T100000Z", "RRULE:FREQ=DAILY",
                                                 "EXRULE:FREQ=WEEKLY", "RDATE:20240201T100000Z,20240202T100000Z",
                                                 "EXDATE:20240106T100000Z"}));
  ASSERT_NE(nullptr, recurring->GetRecurrenceSet());
  const auto& set = *recurring->GetRecurrenceSet();
  EXPECT_EQ(1u, set.GetRules().size());
  EXPECT_EQ(1u, set.GetExrules().size());
  EXPECT_EQ(2u, set.GetDates().size());
  EXPECT_EQ(1u, set.GetExdates().size());
  auto copy = recurring->Clone();
  const auto* copied = static_cast<CICalendarComponentRecur&>(*copy).GetRecurrenceSet();
  ASSERT_NE(nullptr, copied);
  EXPECT_NE(&set, copied);
  EXPECT_EQ(2u, copied->GetDates().size());
}

TEST(ComponentRecurTest, InstanceTakesWhatItLacksFromTheMaster) {
  auto master = Read<CICalendarVEvent>(Event({"UID:m", "SEQUENCE:4", "SUMMARY:Weekly", "STATUS:CANCELLED",
                                              "DTSTAMP:20231201T000000Z", "DTSTART:20240101T100000Z",
                                              "DTEND:20240101T113000Z", "RRULE:FREQ=WEEKLY"}));
  auto instance =
      Read<CICalendarVEvent>(Event({"UID:m", "SEQUENCE:4", "RECURRENCE-ID:20240108T100000Z", "EXDATE:20240115T100000Z"}));
  ASSERT_NE(nullptr, master);
  ASSERT_NE(nullptr, instance);
  EXPECT_EQ("", instance->GetSummary());
  EXPECT_EQ(eVEventStatusNone, instance->GetStatus());

  Link(*instance, *master);
  EXPECT_EQ(master.get(), instance->GetMaster());
  EXPECT_EQ("Weekly", instance->GetSummary());
  EXPECT_EQ(eVEventStatusCancelled, instance->GetStatus());
  EXPECT_TRUE(instance->HasDTSTAMP());
  EXPECT_EQ("20240108T100000Z", instance->GetStart().GetText());
  EXPECT_EQ("20240108T113000Z", instance->GetEnd().GetText());
  EXPECT_EQ("r:m20240108T100000Z", instance->GetDBKey());
  ASSERT_NE(nullptr, instance->GetRecurrenceSet());
  EXPECT_EQ(1u, instance->GetRecurrenceSet()->GetRules().size());  // the master's RRULE
  // The set is added to, not emptied: the instance's own EXDATE now stands in it twice
  // (expansion drops the repeat).
  EXPECT_EQ(2u, instance->GetRecurrenceSet()->GetExdates().size());
  // The instance's properties stay its own.
  EXPECT_FALSE(instance->HasProperty("SUMMARY"));

  // A copy of a linked instance shares its master; a copy of a master is its own master.
  auto instanceCopy = instance->Clone();
  EXPECT_EQ(master.get(), static_cast<CICalendarComponentRecur&>(*instanceCopy).GetMaster());
  auto masterCopy = master->Clone();
  auto& masterCopyRecur = static_cast<CICalendarComponentRecur&>(*masterCopy);
  EXPECT_EQ(&masterCopyRecur, masterCopyRecur.GetMaster());
}

TEST(ComponentRecurTest, InstanceWithItsOwnDurationStartsAtItsRecurrenceId) {
  auto master = Read<CICalendarVEvent>(
      Event({"UID:m", "DTSTART:20240101T100000Z", "DTEND:20240101T103000Z", "RRULE:FREQ=DAILY"}));
  auto instance = Read<CICalendarVEvent>(Event({"UID:m", "RECURRENCE-ID:20240103T100000Z", "DURATION:PT2H"}));
  Link(*instance, *master);
  EXPECT_EQ("20240103T100000Z", instance->GetStart().GetText());
  EXPECT_EQ("20240103T120000Z", instance->GetEnd().GetText());

  // With its own start and end nothing comes from the master's timing.
  auto moved = Read<CICalendarVEvent>(Event({"UID:m", "RECURRENCE-ID:20240104T100000Z",
                                             "DTSTART:20240104T150000Z", "DTEND:20240104T170000Z"}));
  Link(*moved, *master);
  EXPECT_EQ("20240104T150000Z", moved->GetStart().GetText());
  EXPECT_EQ("20240104T170000Z", moved->GetEnd().GetText());

  // Linking to itself or to nothing changes nothing.
  auto alone = Read<CICalendarVEvent>(Event({"UID:m", "RECURRENCE-ID:20240105T100000Z"}));
  alone->TakeMasterTiming();
  alone->SetMaster(nullptr);
  alone->TakeMasterTiming();
  std::string summary;
  EXPECT_FALSE(alone->GetPropertyValue("SUMMARY", summary));
  EXPECT_EQ("19700101T000000", alone->GetStart().GetText());
}

TEST(ComponentRecurTest, TodoInstanceDueIsReplacedByTheMastersLength) {
  auto master = Read<CICalendarVToDo>(
      Event({"UID:t", "DTSTART:20240101T100000Z", "DUE:20240101T120000Z", "RRULE:FREQ=DAILY"}, "VTODO"));
  auto instance = Read<CICalendarVToDo>(
      Event({"UID:t", "RECURRENCE-ID:20240102T100000Z", "DUE:20240102T180000Z"}, "VTODO"));
  Link(*instance, *master);
  EXPECT_EQ("20240102T100000Z", instance->GetStart().GetText());
  EXPECT_EQ("20240102T120000Z", instance->GetDue().GetText());
}

TEST(ComponentKindsTest, EventStatusWords) {
  const std::pair<const char*, int32_t> cases[] = {
      {"STATUS:CONFIRMED", 1}, {"STATUS:TENTATIVE", 2}, {"STATUS:CANCELLED", 3},
      {"STATUS:confirmed", 0}, {"STATUS;VALUE=INTEGER:1", 0}, {"X-NONE:1", 0}};
  for (const auto& tc : cases) {
    auto event = Read<CICalendarVEvent>(Event({"UID:a", tc.first}));
    EXPECT_EQ(tc.second, event->GetStatus()) << tc.first;
    EXPECT_EQ(tc.second, static_cast<CICalendarVEvent&>(*event->Clone()).GetStatus());
  }
}

TEST(ComponentKindsTest, TodoMembers) {
  auto todo = Read<CICalendarVToDo>(Event({"UID:t", "STATUS:IN-PROCESS", "PRIORITY:5", "PERCENT-COMPLETE:40",
                                           "COMPLETED:20240105T100000Z"},
                                          "VTODO"));
  EXPECT_EQ(eVToDoStatusInProcess, todo->GetStatus());
  EXPECT_EQ(5, todo->GetPriority());
  EXPECT_EQ(40, todo->GetPercentComplete());
  EXPECT_TRUE(todo->HasCompleted());
  EXPECT_EQ("20240105T100000Z", todo->GetCompleted().GetText());
  auto copy = todo->Clone();
  auto& copied = static_cast<CICalendarVToDo&>(*copy);
  EXPECT_EQ(40, copied.GetPercentComplete());
  EXPECT_TRUE(copied.HasCompleted());

  const std::pair<const char*, int32_t> words[] = {{"NEEDS-ACTION", 1}, {"IN-PROCESS", 2}, {"COMPLETED", 3},
                                                   {"CANCELLED", 4},    {"TENTATIVE", 0}};
  for (const auto& w : words) {
    auto t = Read<CICalendarVToDo>(Event({"UID:t"}, "VTODO").insert(13, std::string("STATUS:") + w.first + "\r\n"));
    EXPECT_EQ(w.second, t->GetStatus()) << w.first;
  }
}

TEST(ComponentKindsTest, TodoDue) {
  auto withDuration =
      Read<CICalendarVToDo>(Event({"UID:t", "DTSTART:20240105T100000Z", "DURATION:PT90M"}, "VTODO"));
  EXPECT_TRUE(withDuration->HasEnd());
  EXPECT_EQ("20240105T113000Z", withDuration->GetDue().GetText());

  auto neither = Read<CICalendarVToDo>(Event({"UID:t", "DTSTART:20240105T100000Z"}, "VTODO"));
  EXPECT_FALSE(neither->HasEnd());
  EXPECT_EQ("20240105T100000Z", neither->GetDue().GetText());

  auto early = Read<CICalendarVToDo>(Event({"UID:t", "DTSTART:20240105T100000Z", "DUE:20240104T100000Z"}, "VTODO"));
  EXPECT_TRUE(early->HasEnd());
  EXPECT_EQ("20240104T100000Z", early->GetDue().GetText());
}

TEST(ComponentKindsTest, FreeBusyTiming) {
  struct Case {
    std::vector<const char*> lines;
    const char* start;
    const char* end;
    bool hasStart, hasEnd, fromDuration;
  } cases[] = {
      {{"DTSTART:20240105T100000"}, "20240105T100000", "20240106T000000", true, false, false},
      {{"DTSTART:20240105T100000Z", "DTEND:20240105T100000Z"}, "20240105T100000Z", "20240106T000000Z", true, true, false},
      {{"DTSTART;VALUE=DATE:20240105"}, "20240105", "20240106", true, false, true},
      {{"DTSTART:20240105T100000Z", "DURATION:PT1H"}, "20240105T100000Z", "20240105T110000Z", true, false, true},
      {{"DTEND:20231231T100000Z"}, "19700101T000000", "20231231T100000Z", false, true, false},
      {{"DTSTART:20240105T100000Z", "DTEND:20240106T100000Z"}, "20240105T100000Z", "20240106T100000Z", true, true, false},
  };
  for (const auto& tc : cases) {
    std::string text = "BEGIN:VFREEBUSY\r\nUID:f\r\n";
    for (const char* line : tc.lines) text.append(line).append("\r\n");
    text += "FREEBUSY:20240105T100000Z/PT1H,20240105T120000Z/20240105T130000Z\r\nEND:VFREEBUSY\r\n";
    SCOPED_TRACE(text);
    auto fb = Read<CICalendarVFreeBusy>(text);
    ASSERT_NE(nullptr, fb);
    EXPECT_EQ(tc.start, fb->GetStart().GetText());
    EXPECT_EQ(tc.end, fb->GetEnd().GetText());
    EXPECT_EQ(tc.hasStart, fb->HasStart());
    EXPECT_EQ(tc.hasEnd, fb->HasEnd());
    EXPECT_EQ(tc.fromDuration, fb->IsEndFromDuration());
    EXPECT_EQ("f", fb->GetDBKey());
    auto copy = fb->Clone();
    EXPECT_EQ(tc.end, static_cast<CICalendarVFreeBusy&>(*copy).GetEnd().GetText());
  }
  // Without UID, or with an empty one, each has a key of its own, kept by a copy.
  auto anonymous = Read<CICalendarVFreeBusy>("BEGIN:VFREEBUSY\r\nEND:VFREEBUSY\r\n");
  auto empty = Read<CICalendarVFreeBusy>("BEGIN:VFREEBUSY\r\nUID:\r\nEND:VFREEBUSY\r\n");
  EXPECT_NE("", anonymous->GetDBKey());
  EXPECT_NE("", empty->GetDBKey());
  EXPECT_NE(anonymous->GetDBKey(), empty->GetDBKey());
  EXPECT_EQ(anonymous->GetDBKey(), anonymous->Clone()->GetDBKey());
}

TEST(ComponentRecurTest, ADestroyedMasterLeavesItsInstancesAndTheirCopiesOnTheirOwn) {
  auto master = Read<CICalendarVEvent>(Event({"UID:m", "SUMMARY:from master", "DTSTART:20240101T100000Z"}));
  auto instance = Read<CICalendarVEvent>(Event({"UID:m", "RECURRENCE-ID:20240102T100000Z"}));
  Link(*instance, *master);
  auto copy = instance->Clone();
  auto& copied = static_cast<CICalendarComponentRecur&>(*copy);
  EXPECT_EQ(master.get(), copied.GetMaster());

  master.reset();
  EXPECT_EQ(instance.get(), instance->GetMaster());
  EXPECT_EQ(&copied, copied.GetMaster());
  // What was taken from the master stays; nothing is read through it any more.
  EXPECT_EQ("from master", instance->GetSummary());
  std::string summary;
  EXPECT_FALSE(copied.GetPropertyValue("SUMMARY", summary));
  copied.FinishParse();
  instance->TakeMasterTiming();

  // Relinking moves an instance from one master to the next; destroying the first then
  // leaves it alone.
  auto first = Read<CICalendarVEvent>(Event({"UID:m", "SUMMARY:first"}));
  auto second = Read<CICalendarVEvent>(Event({"UID:m", "SUMMARY:second"}));
  Link(*instance, *first);
  Link(*instance, *second);
  first.reset();
  EXPECT_EQ(second.get(), instance->GetMaster());
  EXPECT_EQ("second", instance->GetSummary());
  // And an instance destroyed before its master is forgotten by it.
  instance.reset();
  second.reset();
}

TEST(ComponentRecurTest, AChainOfMastersThatComesBackIsNotLinked) {
  auto a = Read<CICalendarVEvent>(Event({"UID:m", "RECURRENCE-ID:20240102T100000Z"}));
  auto b = Read<CICalendarVEvent>(Event({"UID:m", "RECURRENCE-ID:20240103T100000Z"}));
  auto c = Read<CICalendarVEvent>(Event({"UID:m", "RECURRENCE-ID:20240104T100000Z"}));
  a->SetMaster(b.get());
  b->SetMaster(c.get());
  c->SetMaster(a.get());
  EXPECT_EQ(c.get(), c->GetMaster());
  std::string summary;
  EXPECT_FALSE(a->GetPropertyValue("SUMMARY", summary));  // ends
  a->SetMaster(a.get());
  EXPECT_EQ(a.get(), a->GetMaster());
}
