// Rules that no calendar should hold but any text can: each must end within the expansion's
// limits, without overflow (run under the sanitizers) and without unbounded memory.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "CICalendar/CICalendarRecurrence.h"
#include "RecurrenceTestSupport.h"

using iCal::CICalendarRecurrence;
using recurtest::DT;
using recurtest::Period;

namespace {

std::string Repeat(const std::string& item, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += (i ? "," : "") + item;
  return text;
}

std::string Range(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += (i > from ? "," : "") + std::to_string(i);
  return text;
}

struct HostileCase {
  std::string rule;
  std::string start;
  bool capped;  // whether a limit (or the year range) must end it, rather than COUNT
  int32_t startYear = 0;  // overrides the start's year when set
};

// A period from year 1 to beyond the years any expansion may reach, so that only COUNT, UNTIL
// or a limit can end an expansion.
iCal::CICalendarPeriod Endless() {
  iCal::CICalendarDateTime end = DT("20000101T000000");
  end.mYear = 2000000;
  return iCal::CICalendarPeriod(DT("00010101T000000"), end);
}

const CICalendarRecurrence::ExpansionLimits kDefaults;

const std::vector<HostileCase>& HostileCases() {
  static const std::vector<HostileCase> cases = {
    // Far too many instances: the instance limit ends them.
    {"FREQ=SECONDLY", "16010101T000000", true},
    {"FREQ=SECONDLY;COUNT=2147483647", "16010101T000000", true},
    {"FREQ=MINUTELY;BYSECOND=" + Range(0, 59), "16010101T000000", true},
    // Intervals that would carry a field beyond 32 bits: the year range ends them.
    {"FREQ=YEARLY;INTERVAL=2147483647", "20240101T000000", true},
    {"FREQ=MONTHLY;INTERVAL=2147483647", "20240131T000000", true},
    {"FREQ=WEEKLY;INTERVAL=2147483647", "20240101T000000", true},
    {"FREQ=DAILY;INTERVAL=2147483647", "20240101T000000", true},
    {"FREQ=SECONDLY;INTERVAL=2147483647", "20240101T000000", true},
    {"FREQ=MONTHLY;INTERVAL=2147483647;BYDAY=MO", "20240101T000000", true},
    {"FREQ=YEARLY;INTERVAL=2147483647;BYMONTH=1", "20240101T000000", true},
    {"FREQ=WEEKLY;INTERVAL=2147483647;BYDAY=MO", "20240101T000000", true},
    {"FREQ=YEARLY", "20240101T000000", true, 999990},
    {"FREQ=YEARLY;BYDAY=MO", "20240101T000000", true, 999990},
    {"FREQ=DAILY;BYHOUR=1", "20240101T000000", true, -999999},
    // Values that would overflow the date arithmetic: their candidates are dropped.
    {"FREQ=YEARLY;BYDAY=2147483647MO,-2147483648SU;COUNT=5", "20240101", true},
    {"FREQ=MONTHLY;BYDAY=2147483647MO,-2147483648SU;COUNT=5", "20240101", true},
    {"FREQ=DAILY;BYDAY=2147483647MO;COUNT=5", "20240101", true},
    {"FREQ=MONTHLY;BYMONTHDAY=2147483647,-2147483648;COUNT=5", "20240101", true},
    {"FREQ=YEARLY;BYYEARDAY=2147483647,-2147483648;COUNT=5", "20240101", true},
    {"FREQ=YEARLY;BYWEEKNO=2147483647,-2147483648;COUNT=5", "20240101", true},
    {"FREQ=YEARLY;BYHOUR=2147483647;BYMINUTE=-2147483648;BYSECOND=2147483647;COUNT=5",
     "20240101T000000", false},
    // Months that name no month.
    {"FREQ=YEARLY;BYMONTH=13,0,-1", "20240101T000000", true},
    {"FREQ=SECONDLY;BYMONTH=13", "20240101T000000", true},
    // Lists that multiply: the candidate limits end them.
    {"FREQ=YEARLY;BYYEARDAY=" + Repeat("366", 2000), "20240101", true},
    {"FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=" + Range(0, 23) +
         ";BYMINUTE=" + Range(0, 59),
     "20240101T000000", true},
    {"FREQ=DAILY;BYHOUR=" + Range(0, 23) + ";BYMINUTE=" + Range(0, 59) +
         ";BYSECOND=" + Range(0, 59) + ";BYSETPOS=100000",
     "20240101T000000", true},
    {"FREQ=DAILY;BYSETPOS=" + Repeat("1", 200000), "20240101T000000", true},
    // A step that does not move: an HOURLY rule on a date-only start.
    {"FREQ=HOURLY", "20240101", true},
    {"FREQ=MINUTELY;BYHOUR=0", "20240101", true},
    // A start the arithmetic cannot take.
    {"FREQ=DAILY;BYHOUR=1", "20241301T000000", true},
  };
  return cases;
}

// One test per rule, so that the slow ones (those that run to the step limit) run side by side.
class RecurrenceHostileRule : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RecurrenceHostileRule, EndsWithinItsLimits) {
  const HostileCase& c = HostileCases()[GetParam()];
  SCOPED_TRACE(c.rule.substr(0, 120) + " from " + c.start);
  CICalendarRecurrence rule;
  rule.Parse(c.rule);
  iCal::CICalendarDateTime start = DT(c.start);
  if (c.startYear != 0) start.mYear = c.startYear;
  CICalendarRecurrence::DateTimeList out;
  rule.Expand(start, Endless(), out);
  EXPECT_TRUE(rule.IsCacheComplete());
  EXPECT_EQ(rule.WasCapped(), c.capped);
  EXPECT_LE(static_cast<int64_t>(rule.GetCachedInstances().size()), kDefaults.mMaxInstances);
  EXPECT_GE(rule.GetCachedInstances().size(), 1u);
  // Complete, so a later request is answered from the cache and does not redo the work.
  const std::size_t cached = rule.GetCachedInstances().size();
  out.clear();
  rule.Expand(start, Endless(), out);
  EXPECT_EQ(rule.GetCachedInstances().size(), cached);
  EXPECT_TRUE(rule.IsCacheValid());
}

INSTANTIATE_TEST_SUITE_P(Rules, RecurrenceHostileRule,
                         ::testing::Range<std::size_t>(0, HostileCases().size()));

TEST(RecurrenceHostile, InstanceLimitKeepsTheFirstInstances) {
  CICalendarRecurrence rule;
  CICalendarRecurrence::ExpansionLimits limits;
  limits.mMaxInstances = 10;
  rule.SetExpansionLimits(limits);
  for (const char* text : {"FREQ=DAILY", "FREQ=DAILY;BYHOUR=0"}) {
    SCOPED_TRACE(text);
    rule.Parse(text);
    CICalendarRecurrence::DateTimeList out;
    rule.Expand(DT("20240101T000000"), Period("20240101", "20300101"), out);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out.back().GetText(), "20240110T000000");
    EXPECT_TRUE(rule.WasCapped());
    EXPECT_TRUE(rule.IsCacheComplete());
  }
}

// The candidate limits count what the expanders produce and keep, not the product of the
// lists: every minute of every day of a year is far more than a step may hold, but a day of it
// is 288 instances.
TEST(RecurrenceHostile, ARuleWhoseOutputFitsExpandsInFull) {
  std::string minutes;
  for (int m = 0; m < 60; m += 5) minutes += (m ? "," : "") + std::to_string(m);
  CICalendarRecurrence rule;
  rule.Parse("FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=" + Range(0, 23) + ";BYMINUTE=" + minutes);
  CICalendarRecurrence::DateTimeList out;
  rule.Expand(DT("20240101T000000"), Period("20240101T000000", "20240102T000000"), out);
  ASSERT_EQ(out.size(), 288u);
  EXPECT_EQ(out[1].GetText(), "20240101T000500");
  EXPECT_EQ(out.back().GetText(), "20240101T235500");
  EXPECT_FALSE(rule.WasCapped());
  EXPECT_FALSE(rule.IsCacheComplete());
  // The same from the middle of the year, whose earlier days the expansion skips; and as
  // the second day of a longer request.
  out.clear();
  rule.Expand(DT("20240701T000000"), Period("20240701T000000", "20240703T000000"), out);
  EXPECT_EQ(out.size(), 576u);
  EXPECT_FALSE(rule.WasCapped());
  // With BYSETPOS every candidate counts (positions depend on all of them): the step is too
  // big and the limit ends the expansion.
  rule.Parse("FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=" + Range(0, 23) + ";BYMINUTE=" + minutes +
             ";BYSETPOS=1,2");
  out.clear();
  rule.Expand(DT("20240101T000000"), Period("20240101T000000", "20240102T000000"), out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_TRUE(rule.WasCapped());
}

TEST(RecurrenceHostile, StepAndCandidateLimitsEndTheExpansion) {
  CICalendarRecurrence::ExpansionLimits limits;
  limits.mMaxSteps = 100;
  CICalendarRecurrence rule;
  rule.SetExpansionLimits(limits);
  // Hours limited to 25: no step ever yields a candidate.
  rule.Parse("FREQ=HOURLY;BYHOUR=25");
  CICalendarRecurrence::DateTimeList out;
  rule.Expand(DT("20240101T000000"), Period("20240101", "20300101"), out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_TRUE(rule.WasCapped());

  limits = CICalendarRecurrence::ExpansionLimits();
  limits.mMaxCandidatesPerStep = 4;
  rule.SetExpansionLimits(limits);
  rule.Parse("FREQ=DAILY;BYHOUR=1,2,3,4,5");
  out.clear();
  rule.Expand(DT("20240101T000000"), Period("20240101", "20300101"), out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_TRUE(rule.WasCapped());

  limits = CICalendarRecurrence::ExpansionLimits();
  limits.mMaxCandidates = 50;
  rule.SetExpansionLimits(limits);
  rule.Parse("FREQ=DAILY;BYHOUR=1,2,3,4,5");
  out.clear();
  rule.Expand(DT("20240101T000000"), Period("20240101", "20300101"), out);
  EXPECT_TRUE(rule.WasCapped());
  EXPECT_LT(out.size(), 50u);
  EXPECT_GT(out.size(), 5u);
}

}  // namespace
