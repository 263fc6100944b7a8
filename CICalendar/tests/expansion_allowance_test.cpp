// What expansion may cost beyond one rule: the rules of one recurrence set share one
// allowance, overriding instances share their master's dates instead of copying them, and a
// zone whose rules cost much work is not expanded again once the process-wide onset limit has
// freed its caches. Hostile shapes from small generators; sizes N and 4N compared, or one
// cost against another, never an absolute time.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarPeriod.h"
#include "CICalendar/CICalendarRecurrenceSet.h"
#include "CICalendar/CICalendarVTimezone.h"
#include "CICalendar/CICalendarVTimezoneElement.h"
#include "CalendarTestSupport.h"
#include "GrowthTestSupport.h"

using iCal::CICalendar;
using iCal::CICalendarComponentRecur;
using iCal::CICalendarDateTime;
using iCal::CICalendarPeriod;
using iCal::CICalendarRecurrence;
using iCal::CICalendarRecurrenceSet;
using iCal::CICalendarTimezone;
using iCal::CICalendarVTimezone;
using iCalTest::ParseText;

namespace {

std::string Calendar(const std::string& body) { return "BEGIN:VCALENDAR\r\n" + body + "END:VCALENDAR\r\n"; }

CICalendarDateTime Utc(int year, int month, int day) {
  return CICalendarDateTime(year, month, day, 0, 0, 0, CICalendarTimezone(true));
}

CICalendarComponentRecur& Recur(iCal::CICalendarComponent* component) {
  return *dynamic_cast<CICalendarComponentRecur*>(component);
}

// One event with `rules` lines of RRULE:FREQ=SECONDLY.
std::string SecondlyEvent(int rules) {
  std::string body = "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20240101T000000Z\r\n";
  for (int i = 0; i < rules; ++i) body += "RRULE:FREQ=SECONDLY\r\n";
  return Calendar(body + "END:VEVENT\r\n");
}

// Limits low enough to reach quickly, for the rules and for their set alike.
CICalendarRecurrence::ExpansionLimits Low() {
  CICalendarRecurrence::ExpansionLimits limits;
  limits.mMaxSteps = 40000;
  limits.mMaxInstances = 20000;
  limits.mMaxCandidates = 200000;
  return limits;
}

// A master with `dates` RDATE lines and `rules` RRULE lines, and `instances` overriding
// instances that have an EXDATE but no RDATE or RRULE of their own.
std::string MasterWithInstances(int dates, int instances, int rules = 0) {
  const auto day = [](int i) {
    CICalendarDateTime dt = Utc(2024, 1, 1);
    dt.mHours = 10;
    dt.AddUnits(iCal::eDays, i);
    return dt.GetText();
  };
  std::string body = "BEGIN:VEVENT\r\nUID:m\r\nDTSTART:" + day(0) + "\r\n";
  for (int i = 0; i < dates; ++i) body += "RDATE:" + day(i + 1) + "\r\n";
  for (int i = 0; i < rules; ++i) body += "RRULE:FREQ=WEEKLY;COUNT=" + std::to_string(i + 1) + "\r\n";
  body += "END:VEVENT\r\n";
  for (int i = 0; i < instances; ++i)
    body += "BEGIN:VEVENT\r\nUID:m\r\nRECURRENCE-ID:" + day(i + 1) + "\r\nEXDATE:" + day(dates + i + 2) +
            "\r\nEND:VEVENT\r\n";
  return Calendar(body);
}

std::string Numbers(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += (i > from ? "," : "") + std::to_string(i);
  return text;
}

// A zone of `elements` elements whose rules build every hour of the year and select none.
std::string CostlyZone(const std::string& tzid, int elements) {
  std::string zone = "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\n";
  for (int i = 0; i < elements; ++i)
    zone += "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETTO:+0" + std::to_string(1 + i % 2) +
            "00\r\nRRULE:FREQ=YEARLY;BYMONTH=" + Numbers(1, 12) + ";BYMONTHDAY=" + Numbers(1, 31) + ";BYHOUR=" +
            Numbers(0, 23) + ";BYSETPOS=-" + std::to_string(99999 - i) + "\r\nEND:STANDARD\r\n";
  return Calendar(zone + "END:VTIMEZONE\r\n");
}

}  // namespace

// Many rule lines in one component expand within the one allowance of its set: four times the
// lines take about the time and memory of one time the lines, not four times.
TEST(ExpansionAllowance, ManyRulesInOneComponentShareTheSetsAllowance) {
  struct Cost {
    double seconds = 0;
    std::size_t bytes = 0;
    std::size_t instances = 0;
  };
  const auto expand = [](int rules) {
    Cost cost;
    cost.bytes = iCalTest::HeapBytesHeldBy([&](const std::function<void()>& probe) {
      CICalendar calendar;
      ASSERT_TRUE(ParseText(calendar, SecondlyEvent(rules)));
      CICalendarComponentRecur& event = Recur(calendar.GetVEvents().begin()->second.get());
      CICalendarRecurrenceSet& set = *event.GetRecurrenceSet();
      ASSERT_EQ(set.GetRules().size(), std::size_t(rules));
      for (CICalendarRecurrence& rule : set.GetRules()) rule.SetExpansionLimits(Low());
      set.SetExpansionLimits(Low());
      CICalendarRecurrenceSet::DateTimeList out;
      int32_t run = 0;
      cost.seconds = iCalTest::BestThreadSeconds([&] {
        out.clear();
        // Another start each run, so that no run answers from the caches of the one before.
        CICalendarDateTime start = event.GetStart();
        start.mSeconds += run++;
        set.Expand(start, CICalendarPeriod(start, Utc(2025, 1, 1)), out);
      });
      cost.instances = out.size();
      probe();  // the rules' caches and the result
    });
    return cost;
  };
  const Cost one = expand(4);
  const Cost four = expand(16);
  // The identical rules give the instances of one rule up to the shared limit.
  EXPECT_EQ(one.instances, std::size_t(Low().mMaxInstances));
  EXPECT_EQ(four.instances, std::size_t(Low().mMaxInstances));
  EXPECT_LT(double(four.bytes), 2.0 * double(one.bytes)) << "N: " << one.bytes << " bytes, 4N: " << four.bytes;
  EXPECT_LT(four.seconds, 2.0 * one.seconds + 0.01) << "N: " << one.seconds << " s, 4N: " << four.seconds << " s";
}

// Rules of a set that stay within the set's allowance expand exactly as they would alone; the
// rule after them gets what is left and says it was capped.
TEST(ExpansionAllowance, RulesWithinTheAllowanceExpandAsAlone) {
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, Calendar("BEGIN:VEVENT\r\nUID:r\r\nDTSTART:20240101T090000Z\r\n"
                                           "RRULE:FREQ=DAILY;COUNT=10\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,FR;COUNT=8\r\n"
                                           "RRULE:FREQ=HOURLY\r\nEND:VEVENT\r\n")));
  CICalendarComponentRecur& event = Recur(calendar.GetVEvents().begin()->second.get());
  CICalendarRecurrenceSet& set = *event.GetRecurrenceSet();
  CICalendarRecurrence::ExpansionLimits limits;
  limits.mMaxInstances = 30;
  set.SetExpansionLimits(limits);
  CICalendarRecurrenceSet::DateTimeList out;
  set.Expand(event.GetStart(), CICalendarPeriod(event.GetStart(), Utc(2025, 1, 1)), out);
  EXPECT_TRUE(set.WasLimitedBySet());
  EXPECT_FALSE(set.GetRules()[0].WasCapped());
  EXPECT_FALSE(set.GetRules()[1].WasCapped());
  EXPECT_EQ(set.GetRules()[0].GetCachedInstances().size(), 10u);
  EXPECT_EQ(set.GetRules()[1].GetCachedInstances().size(), 8u);
  EXPECT_TRUE(set.GetRules()[2].WasCapped());
  EXPECT_EQ(set.GetRules()[2].GetCachedInstances().size(), 12u);  // 30 less 10 less 8
}

// Every overriding instance asked for its set holds its master's dates and rules, not a copy
// of them: memory grows with the text (dates, rules and instances all four times), not with
// their product. Also when the master's set was handed out for changing, and changed, before:
// the instances hold what the master read, one list between them all.
TEST(ExpansionAllowance, InstancesShareTheirMastersDatesAndRules) {
  for (const bool changedMaster : {false, true}) {
    SCOPED_TRACE(changedMaster ? "master's set changed first" : "master's set only read");
    const auto held = [changedMaster](int n) {
      return iCalTest::HeapBytesHeldBy([n, changedMaster](const std::function<void()>& probe) {
        CICalendar calendar;
        ASSERT_TRUE(ParseText(calendar, MasterWithInstances(100 * n, 100 * n, 25 * n)));
        auto& master = Recur(calendar.GetVEvents().Find("u:m"));
        if (changedMaster) master.GetRecurrenceSet()->AddDate(Utc(2030, 1, 1));
        const CICalendarRecurrenceSet* first = nullptr;
        for (const auto& entry : calendar.GetVEvents()) {
          if (entry.first == "u:m") continue;
          const CICalendarComponentRecur& component = Recur(entry.second.get());
          const CICalendarRecurrenceSet* set = component.GetRecurrenceSet();
          ASSERT_NE(set, nullptr);
          ASSERT_EQ(set->GetDates().size(), std::size_t(100 * n));
          ASSERT_EQ(set->GetRules().size(), std::size_t(25 * n));
          if (first == nullptr) first = set;
          EXPECT_EQ(set->GetDates().data(), first->GetDates().data());
          EXPECT_EQ(set->GetRules().data(), first->GetRules().data());
          if (!changedMaster) {
            EXPECT_EQ(set->GetDates().data(), std::as_const(master).GetRecurrenceSet()->GetDates().data());
            EXPECT_EQ(set->GetRules().data(), std::as_const(master).GetRecurrenceSet()->GetRules().data());
          }
        }
        EXPECT_EQ(std::as_const(master).GetRecurrenceSet()->GetDates().size(),
                  std::size_t(100 * n) + (changedMaster ? 1 : 0));
        probe();
      });
    };
    const std::size_t one = held(1);
    const std::size_t four = held(4);
    EXPECT_LT(double(four), 8.0 * double(one)) << "N: " << one << " bytes, 4N: " << four << " bytes";
  }
}

// A master with 4,000 RDATEs and 4,000 instances that each hold an EXDATE of their own, every
// set asked for after the master's was handed out for changing: each instance holds its own
// EXDATE and the master's one list, in a few megabytes where copies would take over a gigabyte.
TEST(ExpansionAllowance, ManyInstancesOfAMasterWithManyDatesHoldLittle) {
  const std::size_t held = iCalTest::HeapBytesHeldBy([](const std::function<void()>& probe) {
    CICalendar calendar;
    ASSERT_TRUE(ParseText(calendar, MasterWithInstances(4000, 4000)));
    ASSERT_NE(Recur(calendar.GetVEvents().Find("u:m")).GetRecurrenceSet(), nullptr);
    for (const auto& entry : calendar.GetVEvents()) {
      CICalendarRecurrenceSet* set = Recur(entry.second.get()).GetRecurrenceSet();
      ASSERT_NE(set, nullptr);
      ASSERT_EQ(std::as_const(*set).GetDates().size(), 4000u);
    }
    probe();
  });
  RecordProperty("heap_bytes", std::to_string(held));
  std::cout << "4,000 instances of a master with 4,000 dates hold " << held << " heap bytes\n";
  EXPECT_LT(held, std::size_t(300) << 20) << held << " bytes";
}

// A shared list is copied before it changes: neither the master nor another instance sees a
// change one instance makes to its own set, and the instances expand as the master does.
TEST(ExpansionAllowance, AChangedSetTakesItsOwnDates) {
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, MasterWithInstances(5, 2)));
  const auto& master = Recur(calendar.GetVEvents().Find("u:m"));
  std::vector<CICalendarComponentRecur*> instances;
  for (const auto& entry : calendar.GetVEvents())
    if (entry.first != "u:m") instances.push_back(&Recur(entry.second.get()));
  ASSERT_EQ(instances.size(), 2u);
  const CICalendarPeriod year(Utc(2024, 1, 1), Utc(2025, 1, 1));
  CICalendarRecurrenceSet::DateTimeList fromMaster, fromInstance;
  const_cast<CICalendarRecurrenceSet*>(master.GetRecurrenceSet())->Expand(master.GetStart(), year, fromMaster);
  instances[1]->GetRecurrenceSet()->Expand(master.GetStart(), year, fromInstance);
  ASSERT_EQ(fromMaster.size(), 6u);
  ASSERT_EQ(fromInstance.size(), fromMaster.size());
  for (std::size_t i = 0; i < fromMaster.size(); ++i) EXPECT_EQ(fromInstance[i].GetText(), fromMaster[i].GetText());

  instances[0]->GetRecurrenceSet()->GetDates().push_back(Utc(2024, 6, 1));
  EXPECT_EQ(instances[0]->GetRecurrenceSet()->GetDates().size(), 6u);
  EXPECT_EQ(master.GetRecurrenceSet()->GetDates().size(), 5u);
  EXPECT_EQ(instances[1]->GetRecurrenceSet()->GetDates().size(), 5u);
}

// A zone whose rules cost much work and yield nothing, its caches freed before every lookup
// (as the process-wide onset limit frees them): its lookups together do no more work than
// its own text allows, and once that is spent they expand nothing more. The first lookup
// answers as one without any bound would.
TEST(ExpansionAllowance, ACostlyZoneWorksWithinItsTextOverItsLife) {
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, CostlyZone("Costly/Zone", 6)));
  auto& zone = static_cast<CICalendarVTimezone&>(*calendar.GetVTimezones().begin()->second);
  std::size_t text = 0;
  for (const auto& element : zone.GetEmbeddedComponents())
    text += static_cast<const iCal::CICalendarVTimezoneElement&>(*element).GetTextWeight();
  const int64_t allowance = CICalendarVTimezone::kZoneBaseWork + CICalendarVTimezone::kZoneWorkPerByte * int64_t(text);
  const CICalendarDateTime late(2090, 6, 1, 12, 0, 0, CICalendarTimezone());
  ASSERT_NE(zone.FindElement(late), nullptr);
  EXPECT_EQ(zone.FindElement(late)->GetTZOffsetTo(), 7200);
  for (int round = 0; round < 60; ++round) {
    zone.ReleaseCaches();
    ASSERT_NE(zone.FindElement(late), nullptr);
  }
  // An expansion is held to what is left, to within one step's candidates.
  EXPECT_LE(zone.GetWorkSpent(), allowance + 20000);
  const uint64_t expansions = CICalendarVTimezone::GetExpansionCount();
  for (int round = 0; round < 10; ++round) {
    zone.ReleaseCaches();
    ASSERT_NE(zone.FindElement(late), nullptr);
  }
  EXPECT_EQ(CICalendarVTimezone::GetExpansionCount(), expansions);
}

// A real zone whose caches are freed before each of a thousand lookups keeps its offsets:
// what it expands again stays within its allowance.
TEST(ExpansionAllowance, ARealZoneFreedAgainAndAgainKeepsItsOffsets) {
  CICalendar calendar;
  ASSERT_TRUE(ParseText(calendar, Calendar(
      "BEGIN:VTIMEZONE\r\nTZID:Real/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
      "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19701025T030000\r\n"
      "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n")));
  auto& zone = static_cast<CICalendarVTimezone&>(*calendar.GetVTimezones().begin()->second);
  const CICalendarDateTime summer(2200, 7, 1, 12, 0, 0, CICalendarTimezone());
  const CICalendarDateTime winter(2200, 12, 1, 12, 0, 0, CICalendarTimezone());
  for (int round = 0; round < 1000; ++round) {
    zone.ReleaseCaches();
    ASSERT_NE(zone.FindElement(summer), nullptr);
    ASSERT_EQ(zone.FindElement(summer)->GetTZOffsetTo(), 7200) << round;
    ASSERT_EQ(zone.FindElement(winter)->GetTZOffsetTo(), 3600) << round;
  }
}
