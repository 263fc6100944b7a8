// A calendar that keeps its components as text notes the zones they use while it reads, so
// that adding the used zones does not visit every component again. The note must only ever
// serve while the databases hold exactly what was noted: these tests change the databases
// in the ways a caller can, and each time the zones added are those of a calendar read
// without keeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarVEvent.h"
#include "CICalendar/CICalendarWrittenTexts.h"
#include "ComponentTestSupport.h"

namespace {

// Zones of their own, stored in the process-wide store once, so that nothing else in the
// test program lends or takes them.
const char* const kZones[] = {"Kept/Zone-A", "Kept/Zone-B", "Kept/Zone-C"};

void StoreZones() {
  static bool stored = false;
  if (stored) return;
  std::string text = "BEGIN:VCALENDAR\r\n";
  for (const char* tzid : kZones) {
    text += std::string("BEGIN:VTIMEZONE\r\nTZID:") + tzid +
            "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0300\r\n"
            "TZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  }
  text += "END:VCALENDAR\r\n";
  iCal::CICalendar definer;
  std::istringstream in(text);
  ASSERT_TRUE(definer.Parse(in));
  stored = true;
}

std::string Event(const std::string& uid, int sequence, const std::string& tzid) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSEQUENCE:" + std::to_string(sequence) +
         "\r\nDTSTART;TZID=" + tzid + ":20261212T090000\r\nSUMMARY:" + uid + "\r\nEND:VEVENT\r\n";
}

void Read(iCal::CICalendar& calendar, const std::string& components) {
  std::istringstream in("BEGIN:VCALENDAR\r\n" + components + "END:VCALENDAR\r\n");
  calendar.Parse(in);
}

// The TZIDs of the zones that AddUsedTimezones gives the calendar.
std::vector<std::string> ZonesAdded(iCal::CICalendar& calendar) {
  calendar.AddUsedTimezones();
  std::vector<std::string> tzids;
  for (const auto& entry : calendar.GetVTimezones()) tzids.push_back(entry.first);
  return tzids;
}

// A caller's change to the databases between or after the reads.
enum class Change { kNone, kRemoveFirst, kRemoveAll, kAddOwnEvent, kRemoveFirstThenAddOwnEvent };

struct Case {
  const char* name;
  std::vector<std::string> reads;  // each one Parse
  bool keepFromRead;                // keeping is switched on before this read (index)...
  std::size_t keepRead;             // ...and stays on
  Change change;                    // made after the first read
  std::vector<std::string> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void Apply(iCal::CICalendar& calendar, Change change) {
  iCal::CICalendarComponentDB& events = calendar.GetVEvents();
  auto addOwn = [&calendar, &events] {
    std::unique_ptr<iCal::CICalendarComponent> own =
        comptest::ReadComponent(Event("own", 0, "Kept/Zone-C"), calendar.GetRef());
    ASSERT_NE(nullptr, own);
    ASSERT_TRUE(events.AddComponent(own));
  };
  switch (change) {
    case Change::kNone: break;
    case Change::kRemoveFirst: events.RemoveFirst(); break;
    case Change::kRemoveAll: events.RemoveAll(); break;
    case Change::kAddOwnEvent: addOwn(); break;
    case Change::kRemoveFirstThenAddOwnEvent:
      events.RemoveFirst();
      addOwn();
      break;
  }
}

std::vector<std::string> ZonesOf(const Case& c, bool keep) {
  iCal::CICalendar calendar;
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    if (keep && c.keepFromRead && i == c.keepRead) calendar.SetKeepComponentsAsText(true);
    Read(calendar, c.reads[i]);
    if (i == 0) Apply(calendar, c.change);
  }
  return ZonesAdded(calendar);
}

class KeptZonesTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { StoreZones(); }
};

TEST_P(KeptZonesTest, AddsTheZonesOfWhatTheDatabasesHold) {
  const Case& c = GetParam();
  EXPECT_EQ(c.expected, ZonesOf(c, false)) << "read without keeping";
  EXPECT_EQ(c.expected, ZonesOf(c, true)) << "read keeping components as text";
}

const std::string kA = Event("a", 0, "Kept/Zone-A");
const std::string kB = Event("b", 0, "Kept/Zone-B");
const std::string kC = Event("c", 0, "Kept/Zone-C");

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptZonesTest,
    ::testing::Values(
        Case{"Plain", {kA + kB}, true, 0, Change::kNone, {"Kept/Zone-A", "Kept/Zone-B"}},
        // The displaced component's zone is not used any more.
        Case{"Displaced", {Event("x", 0, "Kept/Zone-A") + Event("x", 1, "Kept/Zone-B")}, true, 0,
             Change::kNone, {"Kept/Zone-B"}},
        // A refused one's never was.
        Case{"Refused", {Event("x", 2, "Kept/Zone-A") + Event("x", 1, "Kept/Zone-B")}, true, 0,
             Change::kNone, {"Kept/Zone-A"}},
        Case{"RemovedFirst", {kA + kB}, true, 0, Change::kRemoveFirst, {"Kept/Zone-B"}},
        Case{"RemovedAll", {kA + kB}, true, 0, Change::kRemoveAll, {}},
        Case{"AddedByTheCaller", {kA}, true, 0, Change::kAddOwnEvent, {"Kept/Zone-A", "Kept/Zone-C"}},
        // Removing one and adding one leaves as many components as were kept: the note must
        // still not serve.
        Case{"RemovedAndAddedThenKeptAgain", {kA, kB}, true, 0, Change::kRemoveFirstThenAddOwnEvent,
             {"Kept/Zone-B", "Kept/Zone-C"}},
        // Components read before keeping began were never noted.
        Case{"ReadBeforeKeeping", {kA, kB}, true, 1, Change::kNone, {"Kept/Zone-A", "Kept/Zone-B"}},
        Case{"DisplacedThenMore", {Event("x", 0, "Kept/Zone-A") + Event("x", 1, "Kept/Zone-B"), kC}, true, 0,
             Change::kNone, {"Kept/Zone-B", "Kept/Zone-C"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(WrittenTextsTest, RoomsAreAlignedAndNeverMove) {
  iCal::CICalendarWrittenTexts store;
  std::vector<std::pair<char*, std::string>> rooms;
  // Sizes that fill blocks, cross into new ones and need blocks of their own.
  for (std::size_t size : {1u, 7u, 16u, 100u, 5000u, 40000u, 3u, 70000u, 200000u, 9u}) {
    char* room = store.Allocate(size);
    ASSERT_EQ(0u, reinterpret_cast<std::uintptr_t>(room) % iCal::CICalendarWrittenTexts::kAlignment);
    std::string text(size, static_cast<char>('a' + rooms.size()));
    std::copy(text.begin(), text.end(), room);
    rooms.emplace_back(room, text);
  }
  for (const auto& room : rooms) EXPECT_EQ(room.second, std::string(room.first, room.second.size()));
  EXPECT_GE(store.GetReservedBytes(), 1u + 7 + 16 + 100 + 5000 + 40000 + 3 + 70000 + 200000 + 9);
}

TEST(WrittenTextsTest, ASmallCalendarTakesLittle) {
  iCal::CICalendarWrittenTexts store;
  store.Allocate(2000);
  EXPECT_LE(store.GetReservedBytes(), 16u << 10);
}

}  // namespace
