// Emptying a component database through a writer: every component is handed out once, in key
// order, and destroyed after it; a writer that fails leaves exactly the components it has not
// finished, with their RECURRENCE-IDs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentDB.h"
#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarVEvent.h"
#include "CalendarTestSupport.h"

using iCal::CICalendarComponent;
using iCal::CICalendarComponentDB;
using iCal::CICalendarDateTime;

namespace {

std::unique_ptr<CICalendarComponent> Event(std::initializer_list<std::string> lines) {
  std::unique_ptr<CICalendarComponent> component = iCal::CICalendarVEvent::Create(0);
  for (const std::string& line : lines) {
    iCal::CICalendarProperty property;
    EXPECT_TRUE(property.Parse(line)) << line;
    component->AddProperty(property);
  }
  component->FinishParse();
  return component;
}

// A master "m" and instances of it on the given days of January 2024, stored in that order,
// and a plain event "z".
void Fill(CICalendarComponentDB& db, const std::vector<int>& days) {
  std::vector<std::unique_ptr<CICalendarComponent>> components;
  components.push_back(Event({"UID:m", "DTSTART:20240101T100000Z", "RRULE:FREQ=DAILY"}));
  for (int day : days)
    components.push_back(Event({"UID:m", "RECURRENCE-ID:202401" + std::string(day < 10 ? "0" : "") +
                                             std::to_string(day) + "T100000Z"}));
  components.push_back(Event({"UID:z"}));
  for (auto& component : components) ASSERT_TRUE(db.AddComponent(component));
}

std::vector<std::string> Rids(const CICalendarComponentDB& db, const std::string& uid) {
  std::vector<std::string> rids;
  const auto list = db.GetRecurrences().find(uid);
  if (list != db.GetRecurrences().end())
    for (const auto& rid : list->second) rids.push_back(rid.GetText());
  return rids;
}

TEST(ComponentDBRemoval, HandsOutEveryComponentInKeyOrderAndEmpties) {
  CICalendarComponentDB db;
  Fill(db, {9, 3, 5});
  std::vector<std::string> keys;
  db.RemoveAll([&](CICalendarComponent& component) {
    keys.push_back(component.GetDBKey());
    // Handed out while still filed: the writer may read through it to the database.
    EXPECT_EQ(db.Find(component.GetDBKey()), &component);
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"r:m20240103T100000Z", "r:m20240105T100000Z", "r:m20240109T100000Z",
                                            "u:m", "u:z"}));
  EXPECT_TRUE(db.empty());
  EXPECT_TRUE(db.GetRecurrences().empty());
}

// A writer may read the database while it empties it: a zone of the time-zone store looked up
// in `use` (a date-time of that zone converted) is found under a change count that its removal
// ends, so that a lookup after the zone is gone finds none instead of the destroyed zone.
TEST(ComponentDBRemoval, ALookupWhileWritingEndsWithTheRemoval) {
  {
    iCal::CICalendar calendar;
    std::string zones;
    for (const char* tzid : {"Removal/East", "Removal/West"})
      zones += std::string("BEGIN:VTIMEZONE\r\nTZID:") + tzid +
               "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETTO:+0200\r\nEND:STANDARD\r\n"
               "END:VTIMEZONE\r\n";
    ASSERT_TRUE(iCalTest::ParseText(calendar, "BEGIN:VCALENDAR\r\n" + zones + "END:VCALENDAR\r\n"));
  }
  const auto noon = [](const std::string& tzid) {
    return CICalendarDateTime(2024, 7, 1, 12, 0, 0, iCal::CICalendarTimezone(false, tzid));
  };
  const int64_t utcNoon = CICalendarDateTime(2024, 7, 1, 12, 0, 0, iCal::CICalendarTimezone(true)).GetPosixTime();
  std::vector<std::string> written;
  iCal::CICalendar::GetTimezoneStore().GetVTimezones().RemoveAll([&](CICalendarComponent& zone) {
    written.push_back(zone.GetDBKey());
    EXPECT_EQ(noon(zone.GetDBKey()).GetPosixTime(), utcNoon - 7200) << zone.GetDBKey();
  });
  EXPECT_NE(std::find(written.begin(), written.end(), "Removal/West"), written.end());
  // The zone looked up last first: it is the one a stale answer would name.
  for (auto tzid = written.rbegin(); tzid != written.rend(); ++tzid) {
    EXPECT_EQ(iCal::CICalendar::FindStoredTimezone(*tzid), nullptr) << *tzid;
    EXPECT_EQ(noon(*tzid).GetPosixTime(), utcNoon) << *tzid;  // an unknown zone counts as UTC
  }
}

struct FailCase {
  const char* name;
  std::size_t failAt;  // the component, in key order, whose writing fails
  std::vector<std::string> keysLeft;
  std::vector<std::string> ridsLeft;  // in the order they were stored
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class ComponentDBRemovalFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(ComponentDBRemovalFailure, KeepsWhatWasNotWrittenWithItsRecurrenceIDs) {
  const FailCase& c = GetParam();
  CICalendarComponentDB db;
  Fill(db, {9, 3, 5});
  std::size_t handed = 0;
  EXPECT_THROW(db.RemoveAll([&](CICalendarComponent&) {
    if (handed++ == c.failAt) throw std::runtime_error("write failed");
  }),
               std::runtime_error);
  std::vector<std::string> keys;
  for (const auto& entry : db) keys.push_back(entry.first);
  EXPECT_EQ(keys, c.keysLeft);
  EXPECT_EQ(Rids(db, "m"), c.ridsLeft);
  // What is left is still emptied as usual.
  db.RemoveAll();
  EXPECT_TRUE(db.GetRecurrences().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentDBRemovalFailure,
    ::testing::Values(
        FailCase{"AtTheFirst", 0,
                 {"r:m20240103T100000Z", "r:m20240105T100000Z", "r:m20240109T100000Z", "u:m", "u:z"},
                 {"20240109T100000Z", "20240103T100000Z", "20240105T100000Z"}},
        FailCase{"AtAnInstance", 2, {"r:m20240109T100000Z", "u:m", "u:z"}, {"20240109T100000Z"}},
        FailCase{"AtTheMaster", 3, {"u:m", "u:z"}, {}}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return info.param.name; });

}  // namespace
