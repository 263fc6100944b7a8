// Recurrence sets (rules, dates, periods and their exclusions into one sorted list) and the
// RECUR property value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarRecurrenceSet.h"
#include "CICalendar/CICalendarRecurrenceValue.h"
#include "RecurrenceTestSupport.h"

using iCal::CICalendarPeriod;
using iCal::CICalendarRecurrence;
using iCal::CICalendarRecurrenceSet;
using recurtest::DT;
using recurtest::Period;
using Texts = std::vector<std::string>;

namespace {

CICalendarRecurrence Rule(const std::string& text) {
  CICalendarRecurrence rule;
  rule.Parse(text);
  return rule;
}

Texts ExpandSet(CICalendarRecurrenceSet& set, const std::string& start, const std::string& from,
                const std::string& to) {
  CICalendarRecurrenceSet::DateTimeList out;
  set.Expand(DT(start), Period(from, to), out);
  return recurtest::Texts(out);
}

TEST(RecurrenceSet, EmptySetYieldsTheStartWhenItLiesInThePeriod) {
  CICalendarRecurrenceSet set;
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(ExpandSet(set, "20240105T100000", "20240101", "20240201"), Texts{"20240105T100000"});
  EXPECT_EQ(ExpandSet(set, "20240105T100000", "20240106", "20240201"), Texts{});
  EXPECT_EQ(ExpandSet(set, "20240105T100000", "20240101", "20240105T100000"), Texts{});
}

TEST(RecurrenceSet, RulesDatesAndExclusionsMerge) {
  CICalendarRecurrenceSet set;
  set.GetRules().push_back(Rule("FREQ=DAILY;COUNT=5"));
  set.GetDates().push_back(DT("20240103T100000"));   // equal to a rule instance
  set.GetDates().push_back(DT("20240101T100000"));   // equal to the start
  set.GetDates().push_back(DT("20240110T080000"));   // an extra instance
  set.GetDates().push_back(DT("20240301T080000"));   // outside the period
  set.GetExdates().push_back(DT("20240104T100000"));
  set.GetExdates().push_back(DT("20240201T100000"));  // excludes nothing
  EXPECT_FALSE(set.IsEmpty());
  EXPECT_EQ(ExpandSet(set, "20240101T100000", "20240101", "20240201"),
            Texts({"20240101T100000", "20240102T100000", "20240103T100000", "20240105T100000",
                   "20240110T080000"}));
  // The rule's cache was filled on the way.
  EXPECT_TRUE(set.GetRules()[0].IsCacheValid());
  EXPECT_TRUE(set.GetRules()[0].IsCacheComplete());
}

TEST(RecurrenceSet, ExdateEqualToTheStartRemovesIt) {
  CICalendarRecurrenceSet set;
  set.GetRules().push_back(Rule("FREQ=WEEKLY;COUNT=3"));
  set.GetExdates().push_back(DT("20240101T090000"));
  EXPECT_EQ(ExpandSet(set, "20240101T090000", "20240101", "20250101"),
            Texts({"20240108T090000", "20240115T090000"}));
}

TEST(RecurrenceSet, ExruleLikeTheRuleRemovesEverything) {
  CICalendarRecurrenceSet set;
  set.GetRules().push_back(Rule("FREQ=MONTHLY;BYDAY=1MO;COUNT=6"));
  set.GetExrules().push_back(Rule("FREQ=MONTHLY;BYDAY=1MO;COUNT=6"));
  EXPECT_EQ(ExpandSet(set, "20240101T090000", "20240101", "20250101"), Texts{});
  // An exclusion rule that only thins the instances out.
  set.GetExrules()[0] = Rule("FREQ=MONTHLY;INTERVAL=2;BYDAY=1MO;COUNT=3");
  EXPECT_EQ(ExpandSet(set, "20240101T090000", "20240101", "20250101"),
            Texts({"20240205T090000", "20240401T090000", "20240603T090000"}));
}

TEST(RecurrenceSet, PeriodsContributeTheirStarts) {
  CICalendarRecurrenceSet set;
  // Overlapping the period though it begins before it: its start is still an instance.
  set.GetPeriods().push_back(CICalendarPeriod(DT("20231231T220000"), DT("20240101T020000")));
  set.GetPeriods().push_back(CICalendarPeriod(DT("20240115T100000"), DT("20240115T110000")));
  // Ends where the period begins: no overlap.
  set.GetPeriods().push_back(CICalendarPeriod(DT("20231230T000000"), DT("20240101T000000")));
  EXPECT_EQ(ExpandSet(set, "20240110T000000", "20240101T000000", "20240201T000000"),
            Texts({"20231231T220000", "20240110T000000", "20240115T100000"}));
  // An EXDATE period removes only the instance equal to its start.
  set.GetExperiods().push_back(CICalendarPeriod(DT("20240115T100000"), DT("20240120T000000")));
  set.GetExperiods().push_back(CICalendarPeriod(DT("20240109T000000"), DT("20240111T000000")));
  EXPECT_EQ(ExpandSet(set, "20240110T000000", "20240101T000000", "20240201T000000"),
            Texts({"20231231T220000", "20240110T000000"}));
}

TEST(RecurrenceSet, DateOnlyValuesEqualEveryTimeOfTheirDay) {
  CICalendarRecurrenceSet set;
  set.GetRules().push_back(Rule("FREQ=DAILY;COUNT=3"));
  set.GetExdates().push_back(DT("20240102"));
  EXPECT_EQ(ExpandSet(set, "20240101T090000", "20240101", "20250101"),
            Texts({"20240101T090000", "20240103T090000"}));
}

// Among values that the comparison calls equal, the first gathered survives: the sort keeps
// the gathering order of equals (rules first, then dates in list order).
TEST(RecurrenceSet, EqualValuesKeepTheirGatheringOrder) {
  CICalendarRecurrenceSet set;
  set.GetDates().push_back(DT("20240105"));
  set.GetDates().push_back(DT("20240105T120000"));
  set.GetDates().push_back(DT("20240104T120000"));
  set.GetDates().push_back(DT("20240104"));
  EXPECT_EQ(ExpandSet(set, "20240101T000000", "20240101", "20240201"),
            Texts({"20240101T000000", "20240104T120000", "20240105"}));
  // A rule instance is gathered before every date.
  CICalendarRecurrenceSet withRule;
  withRule.GetRules().push_back(Rule("FREQ=DAILY;INTERVAL=3;COUNT=2"));  // 1st and 4th, 00:00
  withRule.GetDates().push_back(DT("20240104"));
  EXPECT_EQ(ExpandSet(withRule, "20240101T000000", "20240101", "20240201"),
            Texts({"20240101T000000", "20240104T000000"}));
}

// The same with many values, where an unstable sort would reorder equals: for each day a
// date and a time of that day are gathered in a shuffled order, and the one gathered first
// must be the one that comes out.
TEST(RecurrenceSet, FirstGatheredOfEqualsSurvivesInLongLists) {
  std::mt19937 random(3107);
  std::vector<std::string> texts;
  for (int day = 1; day <= 28; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "202402%02d", day);
    texts.push_back(date);
    texts.push_back(std::string(date) + "T120000");
  }
  std::shuffle(texts.begin(), texts.end(), random);
  CICalendarRecurrenceSet set;
  Texts expected = {"20240101T000000"};
  for (const std::string& text : texts) set.GetDates().push_back(DT(text));
  for (int day = 1; day <= 28; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "202402%02d", day);
    for (const std::string& text : texts) {
      if (text.compare(0, 8, date) == 0) {
        expected.push_back(text);
        break;
      }
    }
  }
  EXPECT_EQ(ExpandSet(set, "20240101T000000", "20240101", "20240301"), expected);
}

// Many dates, date-only and timed, floating, UTC and zoned, in one set: the comparison is
// not a strict weak ordering over them, and the expansion must still end in bounds (run under
// the sanitizers) with instances in the period.
TEST(RecurrenceSet, MixedComparisonsStayInBounds) {
  std::mt19937 random(3107);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  CICalendarRecurrenceSet set;
  for (int i = 0; i < 3000; ++i) {
    iCal::CICalendarDateTime dt(2024, 1, pick(1, 20), pick(0, 23), pick(0, 1) * 30, 0);
    switch (pick(0, 3)) {
      case 0: dt.mDateOnly = true; break;
      case 1: dt.mTimezone.mUTC = true; break;
      case 2: dt.mTimezone.mTZID = pick(0, 1) ? "Europe/Berlin" : "America/New_York"; break;
      default: break;
    }
    (pick(0, 4) == 0 ? set.GetExdates() : set.GetDates()).push_back(dt);
  }
  set.GetRules().push_back(Rule("FREQ=HOURLY;INTERVAL=5;COUNT=50"));
  CICalendarRecurrenceSet::DateTimeList out;
  const CICalendarPeriod period = Period("20240101", "20240201");
  set.Expand(DT("20240101T000000"), period, out);
  ASSERT_FALSE(out.empty());
  EXPECT_LT(out.size(), 3100u);
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_GE(out[i].CompareDateTime(period.mStart), 0);
    EXPECT_LT(out[i].CompareDateTime(period.mEnd), 0);
  }
}

TEST(RecurrenceSet, CopiesAreDeepAndCarryTheCaches) {
  CICalendarRecurrenceSet set;
  set.GetRules().push_back(Rule("FREQ=DAILY;COUNT=2"));
  set.GetDates().push_back(DT("20240110T000000"));
  const Texts first = ExpandSet(set, "20240101T000000", "20240101", "20240201");
  CICalendarRecurrenceSet copy;
  copy = set;
  EXPECT_TRUE(copy.GetRules()[0].IsCacheValid());
  EXPECT_EQ(ExpandSet(copy, "20240101T000000", "20240101", "20240201"), first);
  copy.GetDates().clear();
  EXPECT_EQ(set.GetDates().size(), 1u);
  const CICalendarRecurrenceSet& same = set;
  set = same;
  EXPECT_EQ(ExpandSet(set, "20240101T000000", "20240101", "20240201"), first);
  CICalendarRecurrenceSet constructed(set);
  EXPECT_EQ(ExpandSet(constructed, "20240101T000000", "20240101", "20240201"), first);
}

// A changeable reference ends the sharing of its list: a change made through it after the set
// was copied, assigned or shared reaches none of those, and an assignment to the set keeps the
// reference on the set's own list. Each list of the four shared kinds in turn.
TEST(RecurrenceSet, AChangeThroughAReferenceReachesNoOtherSet) {
  struct Case {
    const char* name;
    std::size_t (*size)(const CICalendarRecurrenceSet&);
    // Takes the changeable reference and returns a change to make through it later.
    std::function<void()> (*take)(CICalendarRecurrenceSet&);
    void (*add)(CICalendarRecurrenceSet&);
  };
  const Case cases[] = {
      {"rules", [](const CICalendarRecurrenceSet& set) { return set.GetRules().size(); },
       [](CICalendarRecurrenceSet& set) -> std::function<void()> {
         auto& list = set.GetRules();
         return [&list] { list.push_back(Rule("FREQ=DAILY")); };
       },
       [](CICalendarRecurrenceSet& set) { set.AddRule(Rule("FREQ=WEEKLY")); }},
      {"exrules", [](const CICalendarRecurrenceSet& set) { return set.GetExrules().size(); },
       [](CICalendarRecurrenceSet& set) -> std::function<void()> {
         auto& list = set.GetExrules();
         return [&list] { list.push_back(Rule("FREQ=DAILY")); };
       },
       [](CICalendarRecurrenceSet& set) { set.AddExrule(Rule("FREQ=WEEKLY")); }},
      {"dates", [](const CICalendarRecurrenceSet& set) { return set.GetDates().size(); },
       [](CICalendarRecurrenceSet& set) -> std::function<void()> {
         auto& list = set.GetDates();
         return [&list] { list.push_back(DT("20240201T000000")); };
       },
       [](CICalendarRecurrenceSet& set) { set.AddDate(DT("20240101T000000")); }},
      {"exdates", [](const CICalendarRecurrenceSet& set) { return set.GetExdates().size(); },
       [](CICalendarRecurrenceSet& set) -> std::function<void()> {
         auto& list = set.GetExdates();
         return [&list] { list.push_back(DT("20240201T000000")); };
       },
       [](CICalendarRecurrenceSet& set) { set.AddExdate(DT("20240101T000000")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CICalendarRecurrenceSet set;
    c.add(set);
    const std::function<void()> change = c.take(set);
    CICalendarRecurrenceSet constructed(set);
    CICalendarRecurrenceSet assigned;
    assigned = set;
    CICalendarRecurrenceSet taking;
    taking.AddSharedDates(set.ShareDates());
    taking.AddSharedExdates(set.ShareExdates());
    taking.AddSharedRules(set.ShareRules());
    taking.AddSharedExrules(set.ShareExrules());
    change();
    EXPECT_EQ(c.size(set), 2u);
    EXPECT_EQ(c.size(constructed), 1u);
    EXPECT_EQ(c.size(assigned), 1u);
    EXPECT_EQ(c.size(taking), 1u);

    // Assigned over, the set keeps the list the reference shows, with the other set's elements,
    // and still shares it with nobody.
    CICalendarRecurrenceSet other;
    c.add(other);
    c.add(other);
    c.add(other);
    set = other;
    EXPECT_EQ(c.size(set), 3u);
    change();
    EXPECT_EQ(c.size(set), 4u);
    EXPECT_EQ(c.size(other), 3u);
  }
}

// Limits at the largest value are no limits: what a rule has used is added to them without
// overflow, and a rule expanded to later and later ends finds what one expansion finds.
TEST(RecurrenceSet, LimitsAtTheLargestValueAreNone) {
  CICalendarRecurrence::ExpansionLimits none;
  none.mMaxSteps = std::numeric_limits<int64_t>::max();
  none.mMaxInstances = std::numeric_limits<int64_t>::max();
  none.mMaxCandidatesPerStep = std::numeric_limits<int64_t>::max();
  none.mMaxCandidates = std::numeric_limits<int64_t>::max();
  for (const char* text : {"FREQ=DAILY", "FREQ=DAILY;BYHOUR=10,20"}) {
    SCOPED_TRACE(text);
    CICalendarRecurrenceSet set;
    set.SetExpansionLimits(none);
    set.AddRule(Rule(text));
    set.GetRules()[0].SetExpansionLimits(none);
    ExpandSet(set, "20230101T100000", "20230101", "20230201");
    ExpandSet(set, "20230101T100000", "20230101", "20230301");
    const Texts late = ExpandSet(set, "20230101T100000", "20230101", "20230401");
    EXPECT_FALSE(set.WasLimitedBySet());
    CICalendarRecurrenceSet once;
    once.AddRule(Rule(text));
    EXPECT_EQ(late, ExpandSet(once, "20230101T100000", "20230101", "20230401"));
    EXPECT_EQ(late.size(), std::string(text).find("BYHOUR") == std::string::npos ? 90u : 180u);
  }
}

// The RECUR value through a property: built by the factory, its text written back (canonical,
// or verbatim for a rule read only in part), its copy carrying the cache.
TEST(RecurrenceValue, PropertiesHoldRules) {
  struct {
    const char* line;
    const char* written;
    const char* freqWord;
  } cases[] = {
      {"RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=mo,we;WKST=SU", "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;WKST=SU\r\n",
       "4"},
      {"EXRULE:freq=yearly", "EXRULE:freq=yearly\r\n", "6"},
      {"RRULE:FREQ=DAILY;X-NAME=1;COUNT=5", "RRULE:FREQ=DAILY;X-NAME=1;COUNT=5\r\n", "3"},
      {"RRULE:FREQ=MONTHLY;COUNT=5;UNTIL=20240101T000000Z",
       "RRULE:FREQ=MONTHLY;COUNT=5;UNTIL=20240101T000000Z\r\n", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    iCal::CICalendarProperty property;
    ASSERT_TRUE(property.Parse(c.line));
    const auto* value = dynamic_cast<const iCal::CICalendarRecurrenceValue*>(property.GetValue());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValueType(), iCal::eValueRecur);
    EXPECT_EQ(std::to_string(value->GetValue().GetFreq()), c.freqWord);
    EXPECT_EQ(property.GetText(), c.written);
  }
}

TEST(RecurrenceValue, CloneCarriesTheRuleAndItsCache) {
  iCal::CICalendarRecurrenceValue value;
  value.Parse("FREQ=DAILY;COUNT=3");
  CICalendarRecurrence::DateTimeList out;
  value.GetValue().Expand(DT("20240101"), Period("20240101", "20250101"), out);
  const auto clone = value.Clone();
  const auto& copy = dynamic_cast<const iCal::CICalendarRecurrenceValue&>(*clone);
  EXPECT_EQ(copy.GetText(), "FREQ=DAILY;COUNT=3");
  EXPECT_TRUE(copy.GetValue().IsCacheValid());
  EXPECT_EQ(copy.GetValue().GetCachedInstances().size(), 3u);
  EXPECT_EQ(typeid(*iCal::CICalendarValue::Create(iCal::eValueRecur)),
            typeid(iCal::CICalendarRecurrenceValue));
}

}  // namespace
