// The component database: keys, the SEQUENCE rule, linking instances and masters in either
// order, and emptying.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentDB.h"
#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarVEvent.h"
#include "CICalendar/CICalendarVFreeBusy.h"
#include "CICalendar/CICalendarVTimezone.h"
#include "CalendarTestSupport.h"

using iCal::CICalendarComponent;
using iCal::CICalendarComponentDB;
using iCal::CICalendarComponentRecur;
using iCal::CICalendarDateTime;
using iCal::CICalendarProperty;

namespace {

// A finished component of the factory's kind with the given content lines.
std::unique_ptr<CICalendarComponent> Make(iCal::CICalendarComponentFactory factory,
                                          std::initializer_list<const char*> lines) {
  // A line that fails to parse is reported through EXPECT_TRUE, but its property is still added,
  // so the test goes on with whatever Parse left in it.
  std::unique_ptr<CICalendarComponent> component = factory(0);
  for (const char* line : lines) {
    CICalendarProperty property;
    EXPECT_TRUE(property.Parse(line)) << line;
    component->AddProperty(property);
  }
  // Finishing comes after every property is in, so whatever it derives from them (keys, summary,
  // timing) sees the whole set.
  component->FinishParse();
  return component;
}

std::unique_ptr<CICalendarComponent> Event(std::initializer_list<const char*> lines) {
  return Make(&iCal::CICalendarVEvent::Create, lines);
}

CICalendarComponentRecur& Recur(CICalendarComponent* component) {
  // Used only on components built by Event or CountedEvent; the tests read them through their
  // recurring base.
  return *dynamic_cast<CICalendarComponentRecur*>(component);
}

// Counts destructions through a component kind's own destructor.
int gDestroyed = 0;
// Lets a test tell whether the database destroyed what it held; gDestroyed is global, so each test
// that reads it resets it first.
class CountedEvent : public iCal::CICalendarVEvent {
 public:
  CountedEvent() : iCal::CICalendarVEvent(0) {}
  ~CountedEvent() override { ++gDestroyed; }
};

}  // namespace

// A VTIMEZONE without TZID has no key to be filed under.
TEST(ComponentDB, EmptyKeysAreRefused) {
  CICalendarComponentDB db;
  std::unique_ptr<CICalendarComponent> zone = Make(&iCal::CICalendarVTimezone::Create, {"X-NO-TZID:1"});
  EXPECT_FALSE(db.AddComponent(zone));
  // A refused add leaves the pointer with the caller, so the zone is still owned here and freed at
  // the end of the test.
  EXPECT_NE(zone, nullptr);
}

// None of these six collapses into another, even though two lack a UID and one has an empty UID.
TEST(ComponentDB, EachComponentWithoutUIDIsKeptInReadingOrder) {
  CICalendarComponentDB db;
  // Stored in reading order, the instance without UID first: it neither takes a master nor
  // stands in for one.
  std::unique_ptr<CICalendarComponent> added[] = {
      Event({"SUMMARY:a"}), Event({"SUMMARY:b"}), Event({"UID:", "SUMMARY:empty"}),
      Event({"RECURRENCE-ID:20240105T100000Z", "SUMMARY:i"}), Event({"UID:x", "SUMMARY:x"}),
      Event({"UID:x", "RECURRENCE-ID:20240105T100000Z"})};
  for (auto& component : added) EXPECT_TRUE(db.AddComponent(component));
  std::vector<std::string> summaries;
  // Iteration runs in key order, yielding each key with the owning pointer.
  for (const auto& entry : db) summaries.push_back(Recur(entry.second.get()).GetSummary());
  // Instances before masters as ever; the instance of UID x reads its SUMMARY from x.
  EXPECT_EQ(summaries, (std::vector<std::string>{"i", "x", "a", "b", "empty", "x"}));
  CICalendarComponentRecur& unidentified = Recur(db.begin()->second.get());
  // With no UID there is no master key to look up, so the instance stays its own master.
  EXPECT_EQ(unidentified.GetMaster(), &unidentified);
}

// The second claim wins only with a strictly higher SEQUENCE; an equal one, or none on either
// side, keeps the first.
TEST(ComponentDB, SequenceDecidesBetweenClaimsOfOneKey) {
  struct Case {
    const char* first;
    const char* second;
    bool secondTaken;
  } cases[] = {
      {"SEQUENCE:1", "SEQUENCE:2", true},
      {"SEQUENCE:2", "SEQUENCE:1", false},
      {"SEQUENCE:3", "SEQUENCE:3", false},
      {"X-NONE:1", "X-NONE:2", false},
  };
  for (const Case& c : cases) {
    CICalendarComponentDB db;
    std::unique_ptr<CICalendarComponent> first = Event({"UID:same", "SUMMARY:first", c.first});
    std::unique_ptr<CICalendarComponent> second = Event({"UID:same", "SUMMARY:second", c.second});
    EXPECT_TRUE(db.AddComponent(first));
    EXPECT_EQ(db.AddComponent(second), c.secondTaken) << c.first << " " << c.second;
    // On success the database takes ownership and empties the caller's pointer; on refusal the
    // pointer stays.
    EXPECT_EQ(second == nullptr, c.secondTaken);
    ASSERT_EQ(db.size(), 1u);
    // Whichever claim won, it sits under the master key "u:" followed by the UID.
    EXPECT_EQ(Recur(db.Find("u:same")).GetSummary(), c.secondTaken ? "second" : "first");
  }
}

TEST(ComponentDB, InstancesMeetTheirMasterInEitherOrder) {
  CICalendarComponentDB db;
  std::unique_ptr<CICalendarComponent> early = Event({"UID:m", "RECURRENCE-ID:20240102T100000Z"});
  std::unique_ptr<CICalendarComponent> master = Event(
      {"UID:m", "SUMMARY:weekly", "DTSTART:20240101T100000Z", "DTEND:20240101T113000Z", "RRULE:FREQ=DAILY"});
  std::unique_ptr<CICalendarComponent> late = Event({"UID:m", "RECURRENCE-ID:20240103T100000Z"});
  CICalendarComponent* earlyPtr = early.get();
  CICalendarComponent* masterPtr = master.get();
  CICalendarComponent* latePtr = late.get();
  ASSERT_TRUE(db.AddComponent(early));
  // Before its master arrives, an instance is its own master and reads nothing from elsewhere.
  EXPECT_EQ(Recur(earlyPtr).GetMaster(), &Recur(earlyPtr));
  // Adding the master links the instance that was already waiting for it.
  ASSERT_TRUE(db.AddComponent(master));
  ASSERT_TRUE(db.AddComponent(late));
  for (CICalendarComponent* instance : {earlyPtr, latePtr}) {
    CICalendarComponentRecur& recur = Recur(instance);
    EXPECT_EQ(recur.GetMaster(), &Recur(masterPtr));
    EXPECT_EQ(recur.GetSummary(), "weekly");
    // Each instance starts at its RECURRENCE-ID and keeps the master's length: 10:00 to 11:30 is
    // 5400 seconds.
    EXPECT_EQ(recur.GetStart().GetText(), recur.GetRecurrenceID().GetText());
    EXPECT_EQ(recur.GetEnd().Subtract(recur.GetStart()).GetTotalSeconds(), 5400);
  }
  // GetRecurrences lists the instances under each UID; here both instances are under "m",
  // whichever came first.
  ASSERT_EQ(db.GetRecurrences().at("m").size(), 2u);
  EXPECT_EQ(db.FindInstance("m", Recur(latePtr).GetRecurrenceID()), latePtr);
  // Instance keys sort before master keys.
  EXPECT_EQ(db.begin()->first.substr(0, 2), "r:");
}

TEST(ComponentDB, ReplacedMasterPassesItsInstancesOn) {
  CICalendarComponentDB db;
  std::unique_ptr<CICalendarComponent> old = Event({"UID:m", "SUMMARY:old", "DTSTART:20240101T100000Z"});
  std::unique_ptr<CICalendarComponent> instance = Event({"UID:m", "RECURRENCE-ID:20240102T100000Z"});
  std::unique_ptr<CICalendarComponent> newer = Event({"UID:m", "SEQUENCE:1", "SUMMARY:new", "DTSTART:20240101T100000Z"});
  CICalendarComponent* instancePtr = instance.get();
  CICalendarComponent* newerPtr = newer.get();
  ASSERT_TRUE(db.AddComponent(old));
  ASSERT_TRUE(db.AddComponent(instance));
  EXPECT_EQ(Recur(instancePtr).GetSummary(), "old");
  // SEQUENCE:1 against none on the old master wins, and the stored instance is relinked to the new
  // master.
  ASSERT_TRUE(db.AddComponent(newer));
  EXPECT_EQ(Recur(instancePtr).GetMaster(), &Recur(newerPtr));
  EXPECT_EQ(Recur(instancePtr).GetSummary(), "new");
}

// The two RECURRENCE-IDs differ only by TZID, and the zone is no part of the key, so the second
// (SEQUENCE:4) replaces the first.
TEST(ComponentDB, ReplacedInstanceIsListedOnce) {
  CICalendarComponentDB db;
  std::unique_ptr<CICalendarComponent> first = Event({"UID:i", "RECURRENCE-ID:20240102T100000", "SUMMARY:1"});
  std::unique_ptr<CICalendarComponent> second =
      Event({"UID:i", "RECURRENCE-ID;TZID=Other:20240102T100000", "SEQUENCE:4", "SUMMARY:2"});
  ASSERT_TRUE(db.AddComponent(first));
  ASSERT_TRUE(db.AddComponent(second));
  EXPECT_EQ(db.GetRecurrences().at("i").size(), 1u);
  CICalendarDateTime rid(2024, 1, 2, 10, 0, 0, iCal::CICalendarTimezone(false, "Elsewhere"));
  // Lookup here matches on the date-time text and ignores the zone name.
  ASSERT_NE(db.FindInstance("i", rid), nullptr);
  EXPECT_EQ(Recur(db.FindInstance("i", rid)).GetSummary(), "2");
  CICalendarDateTime utc(2024, 1, 2, 10, 0, 0, iCal::CICalendarTimezone(true));
  // The UTC date-time reads "20240102T100000Z", which is not the stored "20240102T100000", so
  // nothing is found.
  EXPECT_EQ(db.FindInstance("i", utc), nullptr);
}

TEST(ComponentDB, RemoveAllDestroysEverything) {
  gDestroyed = 0;
  CICalendarComponentDB db;
  for (const char* uid : {"UID:a", "UID:b", "UID:c"}) {
    // CountedEvent, so each destruction by the database shows in gDestroyed.
    std::unique_ptr<CICalendarComponent> event(new CountedEvent);
    CICalendarProperty property;
    ASSERT_TRUE(property.Parse(uid));
    event->AddProperty(property);
    event->FinishParse();
    ASSERT_TRUE(db.AddComponent(event));
  }
  EXPECT_TRUE(db.begin()->second->IsChanged());  // OnAdded
  db.RemoveAll();
  EXPECT_TRUE(db.empty());
  // RemoveAll destroyed each of the three events.
  EXPECT_EQ(gDestroyed, 3);
  // A database dropped without RemoveAll still frees what it holds.
  {
    // This event has no UID, yet it is accepted under a key of its own and freed when the database
    // goes out of scope.
    CICalendarComponentDB dropped;
    std::unique_ptr<CICalendarComponent> event(new CountedEvent);
    event->FinishParse();
    ASSERT_TRUE(dropped.AddComponent(event));
  }
  EXPECT_EQ(gDestroyed, 4);
}

TEST(ComponentDB, RemoveFirstDestroysInKeyOrderAndForgetsTheInstance) {
  gDestroyed = 0;
  CICalendarComponentDB db;
  std::unique_ptr<CICalendarComponent> master = Event({"UID:m", "DTSTART:20240101T100000Z", "RRULE:FREQ=DAILY"});
  std::unique_ptr<CICalendarComponent> second = Event({"UID:m", "RECURRENCE-ID:20240103T100000Z"});
  std::unique_ptr<CICalendarComponent> first = Event({"UID:m", "RECURRENCE-ID:20240102T100000Z"});
  std::unique_ptr<CICalendarComponent> counted(new CountedEvent);
  {
    CICalendarProperty uid;
    ASSERT_TRUE(uid.Parse("UID:z"));
    counted->AddProperty(uid);
    counted->FinishParse();
  }
  // The components are added out of key order; the database sorts them by key.
  for (auto* component : {&master, &second, &first, &counted}) ASSERT_TRUE(db.AddComponent(*component));
  ASSERT_EQ(db.GetRecurrences().at("m").size(), 2u);

  // Instances ("r:") come before masters ("u:"); each removal takes exactly the first.
  const char* const order[] = {"r:m20240102T100000Z", "r:m20240103T100000Z", "u:m", "u:z"};
  // After the first instance is removed, "m" still lists one; after that, the list under "m" is
  // empty or gone, and a missing entry counts as zero.
  const std::size_t rids[] = {1, 0, 0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(db.begin()->first, order[i]);
    db.RemoveFirst();
    EXPECT_EQ(db.size(), 3 - i);
    const auto list = db.GetRecurrences().find("m");
    EXPECT_EQ(list == db.GetRecurrences().end() ? 0u : list->second.size(), rids[i]) << order[i];
  }
  EXPECT_TRUE(db.empty());
  // Only the event under "u:z" is a CountedEvent, so one count shows that RemoveFirst destroyed
  // it.
  EXPECT_EQ(gDestroyed, 1);
}

// Every master that replaces another links the stored instances again. Each instance then holds
// its own rules and dates and those of the master now stored, as after a single link; nothing
// of the masters before stays behind, and many replacements do not make the instance grow.
TEST(ComponentDB, InstancesRelinkedToNewerMastersHoldOnlyTheCurrentMastersRules) {
  CICalendarComponentDB db;
  std::unique_ptr<CICalendarComponent> instance =
      Event({"UID:m", "RECURRENCE-ID:20240102T100000Z", "EXDATE:20240109T100000Z"});
  CICalendarComponent* instancePtr = instance.get();
  ASSERT_TRUE(db.AddComponent(instance));
  // Each master carries a higher SEQUENCE, so each one replaces the one before it and relinks the
  // instance.
  for (int sequence = 1; sequence <= 40; ++sequence) {
    const std::string seq = "SEQUENCE:" + std::to_string(sequence);
    const std::string rule = sequence % 2 ? "RRULE:FREQ=DAILY" : "RRULE:FREQ=WEEKLY";
    // The last master (sequence 40) gives FREQ=WEEKLY and RDATE 20400301T100000Z, the values
    // checked below.
    const std::string date = "RDATE:" + std::to_string(2000 + sequence) + "0301T100000Z";
    std::unique_ptr<CICalendarComponent> master =
        Event({"UID:m", seq.c_str(), "DTSTART:20240101T100000Z", rule.c_str(), date.c_str()});
    ASSERT_TRUE(db.AddComponent(master));
  }
  const iCal::CICalendarRecurrenceSet* set = Recur(instancePtr).GetRecurrenceSet();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetRules().size(), 1u);
  EXPECT_EQ(set->GetRules().front().GetText(), "FREQ=WEEKLY");
  ASSERT_EQ(set->GetDates().size(), 1u);
  EXPECT_EQ(set->GetDates().front().GetText(), "20400301T100000Z");
  // The instance's own EXDATE, read before the link and again through it.
  EXPECT_EQ(set->GetExdates().size(), 2u);
}
