// Expansion of single rules: the frequency steps, every BYxxx part, BYSETPOS, COUNT and UNTIL,
// the date arithmetic at month and year edges, and the instance cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CICalendar/CICalendarRecurrence.h"
#include "RecurrenceTestSupport.h"

using iCal::CICalendarRecurrence;
using recurtest::DT;
using recurtest::ExpandTexts;
using recurtest::Period;
using recurtest::Split;
using Texts = std::vector<std::string>;

namespace {

// One row of the table: the rule text, the series start and the period passed to ExpandTexts, all
// as iCalendar basic text, with a trailing Z for UTC and no time part for a date-only value. The
// "start at the period end" row shows that an instance on the period's end is not returned.
struct ExpandCase {
  const char* name;
  const char* rule;
  const char* start;
  const char* from;
  const char* to;
  // Tested by its first character, so Split is only ever called on non-empty text.
  const char* expected;  // comma-separated instance texts; empty for none
};

// Rows without any BYxxx part come first, then rows with them. Expected texts are in the order
// ExpandTexts returns them and keep repeats, so each row checks order and duplicates as well as
// membership, as in the "setpos repeats" and "negative monthday" rows.
const ExpandCase kCases[] = {
    // Simple expansion (no BYxxx part).
    {"daily count", "FREQ=DAILY;COUNT=3", "20240101T090000", "20240101", "20250101",
     "20240101T090000,20240102T090000,20240103T090000"},
    {"daily count, period after the last", "FREQ=DAILY;COUNT=3", "20240101T090000", "20240104",
     "20250101", ""},
    {"until before the start", "FREQ=DAILY;UNTIL=20230101T000000", "20240101T090000", "20240101",
     "20250101", "20240101T090000"},
    {"until inclusive", "FREQ=DAILY;UNTIL=20240103T090000", "20240101T090000", "20240101",
     "20250101", "20240101T090000,20240102T090000,20240103T090000"},
    {"monthly from the 31st skips short months", "FREQ=MONTHLY;COUNT=7", "20240131T100000",
     "20240101", "20300101",
     "20240131T100000,20240331T100000,20240531T100000,20240731T100000,20240831T100000,"
     "20241031T100000,20241231T100000"},
    {"yearly from 29 February", "FREQ=YEARLY;COUNT=3", "20240229", "20240101", "20300101",
     "20240229,20250301,20260301"},
    {"hourly interval", "FREQ=HOURLY;INTERVAL=7;COUNT=4", "20241231T200000Z", "20240101",
     "20300101", "20241231T200000Z,20250101T030000Z,20250101T100000Z,20250101T170000Z"},
    {"start at the period end", "FREQ=DAILY", "20240105T000000", "20240101", "20240105T000000",
     ""},
    {"an empty list value leaves the list empty", "FREQ=DAILY;BYMONTH=;COUNT=3", "20240101T090000",
     "20240101", "20250101", "20240101T090000,20240102T090000,20240103T090000"},

    // Complex expansion.
    {"weekly two days", "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4", "20240101T090000", "20240101",
     "20250101", "20240101T090000,20240103T090000,20240108T090000,20240110T090000"},
    {"weekly, week starts Monday", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO",
     "19970805T090000", "19970101", "19980101",
     "19970805T090000,19970810T090000,19970819T090000,19970824T090000"},
    {"weekly, week starts Sunday", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU",
     "19970805T090000", "19970101", "19980101",
     "19970805T090000,19970817T090000,19970819T090000,19970831T090000"},
    {"weekly ordinals are not used", "FREQ=WEEKLY;BYDAY=1TU,WE;COUNT=3", "20240102T090000",
     "20240101", "20250101", "20240102T090000,20240103T090000,20240110T090000"},
    {"monthday 31 normalised, not dropped", "FREQ=MONTHLY;BYMONTHDAY=31", "20240131T100000",
     "20240101", "20250101",
     "20240131T100000,20240302T100000,20240331T100000,20240501T100000,20240531T100000,"
     "20240701T100000,20240731T100000,20240831T100000,20241001T100000,20241031T100000,"
     "20241201T100000,20241231T100000"},
    {"monthly cursor on the last day", "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=15;COUNT=5",
     "20231231T100000", "20230101", "20250101",
     "20231231T100000,20240215T100000,20240415T100000,20240615T100000,20240815T100000"},
    {"fifth Friday of a four-Friday month", "FREQ=MONTHLY;BYDAY=5FR;COUNT=3", "20240126T100000",
     "20240101", "20250101", "20240126T100000,20240202T100000,20240301T100000"},
    // -31 in a 30-day month is the last day of the month before, so 31 March comes twice.
    {"negative monthday", "FREQ=MONTHLY;BYMONTHDAY=-1,-31;COUNT=5", "20240131", "20240101",
     "20250101", "20240131,20240229,20240301,20240331,20240331"},
    {"yearly bymonth keeps the day unnormalised", "FREQ=YEARLY;BYMONTH=2;COUNT=3",
     "20240131T100000", "20240101", "20300101", "20240131T100000,20240231T100000,20250231T100000"},
    {"bymonth outside 1-12 yields nothing", "FREQ=YEARLY;BYMONTH=0,13,6;COUNT=3", "20240610",
     "20240101", "20300101", "20240610,20250610,20260610"},
    {"weekno 1 of a year starting Thursday", "FREQ=YEARLY;BYWEEKNO=1;COUNT=2", "20140601T080000",
     "20140101", "20200101", "20140601T080000,20150103T080000"},
    {"weekno -1", "FREQ=YEARLY;BYWEEKNO=-1;COUNT=2", "20240101", "20240101", "20300101",
     "20240101,20241224"},
    // Day 366 of a common year is 1 January of the next, of a leap year 31 December.
    {"yearday", "FREQ=YEARLY;BYYEARDAY=1,-1,366;COUNT=6", "20230101", "20230101", "20300101",
     "20230101,20231231,20240101,20240101,20241231,20241231"},
    {"last Sunday of October", "FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10;COUNT=3", "20241027T010000",
     "20240101", "20300101", "20241027T010000,20251026T010000,20261025T010000"},
    {"every Monday of the year", "FREQ=YEARLY;BYDAY=MO", "20240101", "20240101", "20240201",
     "20240101,20240108,20240115,20240122,20240129"},
    {"20th Monday of the year", "FREQ=YEARLY;BYDAY=20MO;COUNT=3", "19970519T090000", "19970101",
     "20000101", "19970519T090000,19980518T090000,19990517T090000"},
    {"last Sunday of March by setpos", "FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYSETPOS=-1;COUNT=3",
     "20240331T020000", "20240101", "20300101", "20240331T020000,20250330T020000,20260329T020000"},
    {"setpos repeats", "FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYSETPOS=1,1;COUNT=5", "20240101T020000",
     "20240101", "20300101",
     "20240101T020000,20240303T020000,20240303T020000,20250302T020000,20250302T020000"},
    {"last workday of the month", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4",
     "20240131", "20240101", "20300101", "20240131,20240229,20240329,20240430"},
    {"daily byday ordinal counts in the month", "FREQ=DAILY;BYDAY=1MO", "20240101", "20240101",
     "20240401", "20240101,20240205,20240304"},
    {"monthly byday limited by monthday", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13;COUNT=3",
     "20230113", "20230101", "20300101", "20230113,20231013,20240913"},
    {"yearly monthday stays in the start's month", "FREQ=YEARLY;BYMONTHDAY=15;COUNT=3",
     "20240315", "20240101", "20300101", "20240315,20250315,20260315"},
    {"daily by hour and minute", "FREQ=DAILY;BYHOUR=9,17;BYMINUTE=0,30;COUNT=6",
     "20240101T090000", "20240101", "20250101",
     "20240101T090000,20240101T093000,20240101T170000,20240101T173000,20240102T090000,"
     "20240102T093000"},
    {"hourly limited by hour", "FREQ=HOURLY;BYHOUR=0,12;COUNT=4", "20240101T000000Z", "20240101",
     "20250101", "20240101T000000Z,20240101T120000Z,20240102T000000Z,20240102T120000Z"},
    {"minutely by second", "FREQ=MINUTELY;BYSECOND=0,30;COUNT=4", "20240101T000000",
     "20240101", "20250101", "20240101T000000,20240101T000030,20240101T000100,20240101T000130"},
    {"secondly limited", "FREQ=SECONDLY;BYSECOND=10;BYMINUTE=1;COUNT=3", "20240101T000110",
     "20240101", "20250101", "20240101T000110,20240101T010110,20240101T020110"},
    {"by hour values kept as written", "FREQ=DAILY;BYHOUR=25;COUNT=2", "20240101T010000",
     "20240101", "20250101", "20240101T010000,20240101T250000"},
    {"start not matching the rule still first", "FREQ=MONTHLY;BYMONTHDAY=10;COUNT=3", "20240115",
     "20240101", "20250101", "20240115,20240210,20240310"},
    {"complex until before the start", "FREQ=DAILY;BYHOUR=9;UNTIL=20230101T000000",
     "20240101T090000", "20240101", "20250101", "20240101T090000"},
    {"complex until", "FREQ=WEEKLY;BYDAY=TU,TH;UNTIL=20240111T090000", "20240102T090000",
     "20240101", "20250101", "20240102T090000,20240104T090000,20240109T090000,20240111T090000"},
    {"period in the middle", "FREQ=WEEKLY;BYDAY=SA", "20240106", "20240201", "20240215",
     "20240203,20240210"},
    {"date-only start, date-only instances", "FREQ=MONTHLY;BYDAY=-1SA;COUNT=2", "20240127",
     "20240101", "20250101", "20240127,20240224"},
    // Cells of the rule table where this library goes its own way.
    // BYWEEKNO limits below YEARLY with this format's week numbers: the last days of 2020 are
    // week 53, and 2021, which begins on a Friday, has eight days in week 1.
    {"daily limited by week number", "FREQ=DAILY;BYWEEKNO=1,53", "20201225", "20201201",
     "20210120",
     "20201225,20201226,20201227,20201228,20201229,20201230,20201231,20210101,20210102,20210103,"
     "20210104,20210105,20210106,20210107,20210108"},
    {"secondly limited by week number", "FREQ=SECONDLY;INTERVAL=86400;BYWEEKNO=2",
     "20240103T120000", "20240101", "20240120",
     "20240103T120000,20240106T120000,20240107T120000,20240108T120000,20240109T120000,"
     "20240110T120000,20240111T120000,20240112T120000"},
    // YEARLY BYWEEKNO gives the Saturday that ends the week; BYDAY then expands in the WKST
    // week around it.
    {"yearly week number with days", "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO,SU;COUNT=5", "20240101",
     "20240101", "20300101", "20240101,20240513,20240519,20250512,20250518"},
    {"yearly week number with days, week from Sunday",
     "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO,SU;WKST=SU;COUNT=5", "20240101", "20240101", "20300101",
     "20240101,20240512,20240513,20250511,20250512"},
    // At MONTHLY a BYYEARDAY list is not used, but turns BYDAY into a limit of the cursor.
    {"monthly year day makes days a limit", "FREQ=MONTHLY;BYYEARDAY=1;BYDAY=MO,FR;COUNT=4",
     "20240105", "20240101", "20300101", "20240105,20240205,20240405,20240705"},
    // SECONDLY limits by month day and by weekday (an ordinal counts in the month).
    {"secondly limited by month day", "FREQ=SECONDLY;INTERVAL=21600;BYMONTHDAY=1,-1",
     "20240130T000000", "20240101", "20240302",
     "20240130T000000,20240131T000000,20240131T060000,20240131T120000,20240131T180000,"
     "20240201T000000,20240201T060000,20240201T120000,20240201T180000,20240229T000000,"
     "20240229T060000,20240229T120000,20240229T180000,20240301T000000,20240301T060000,"
     "20240301T120000,20240301T180000"},
    {"secondly limited by weekday", "FREQ=SECONDLY;INTERVAL=43200;BYDAY=SA,1MO",
     "20240101T000000", "20240101", "20240115",
     "20240101T000000,20240101T120000,20240106T000000,20240106T120000,20240113T000000,"
     "20240113T120000"},
    // The MONTHLY cursor stands on a short month's last day and comes back to the 31st.
    {"monthly cursor on the last day", "FREQ=MONTHLY;BYHOUR=9,18;COUNT=9", "20240131T090000",
     "20240101", "20300101",
     "20240131T090000,20240131T180000,20240229T090000,20240229T180000,20240331T090000,"
     "20240331T180000,20240430T090000,20240430T180000,20240531T090000"},
};

// Each row is expanded on a freshly parsed rule, so no cache carries between rows; EXPECT rather
// than ASSERT lets every failing row be reported, named by its SCOPED_TRACE.
TEST(RecurrenceExpand, Cases) {
  for (const ExpandCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Texts expected = *c.expected ? Split(c.expected, ',') : Texts();
    EXPECT_EQ(ExpandTexts(c.rule, c.start, c.from, c.to), expected) << c.rule;
  }
}

// The same rule object is expanded several times, so each call sees the cache the earlier calls
// left.
TEST(RecurrenceExpand, CountedCacheIsCompleteAndAnswersLaterPeriods) {
  CICalendarRecurrence rule;
  rule.Parse("FREQ=DAILY;COUNT=3");
  // A period that ends before COUNT is reached leaves the cache incomplete.
  EXPECT_EQ(ExpandTexts(rule, "20240101T090000", "20240101", "20240102"),
            Texts({"20240101T090000"}));
  // The period ended before the second instance, so COUNT=3 was never reached and the expansion
  // cannot know the series is finished.
  EXPECT_FALSE(rule.IsCacheComplete());
  // A period after the third instance returns nothing, but reaching it means running through all
  // three, which spends COUNT and completes the cache.
  EXPECT_EQ(ExpandTexts(rule, "20240101T090000", "20240104", "20300101"), Texts());
  EXPECT_TRUE(rule.IsCacheComplete());
  // COUNT bounds the cache: exactly three instances, however far later periods reach.
  EXPECT_EQ(rule.GetCachedInstances().size(), 3u);
  // A complete cache answers a period reaching 2040: from 20240102 it gives only the second and
  // third instances.
  EXPECT_EQ(ExpandTexts(rule, "20240101T090000", "20240102", "20400101"),
            Texts({"20240102T090000", "20240103T090000"}));
}

// Both a rule without BYxxx parts and one with BYHOUR are run, so both expansion paths must resume
// from their cache.
TEST(RecurrenceExpand, LaterPeriodEndExtendsTheCacheWithoutRepeats) {
  for (const char* text : {"FREQ=DAILY", "FREQ=DAILY;BYHOUR=9"}) {
    SCOPED_TRACE(text);
    CICalendarRecurrence rule;
    rule.Parse(text);
    // An end of 20240103 gives the instances of 1 and 2 January.
    EXPECT_EQ(ExpandTexts(rule, "20240101T090000", "20240101", "20240103").size(), 2u);
    EXPECT_FALSE(rule.IsCacheComplete());
    // The later end must resume where the first expansion stopped: the five instances appear once
    // each, with no repeat of the first two.
    const Texts all = ExpandTexts(rule, "20240101T090000", "20240101", "20240106");
    EXPECT_EQ(all, Texts({"20240101T090000", "20240102T090000", "20240103T090000",
                          "20240104T090000", "20240105T090000"}));
    // An earlier end is answered from the cache as it stands.
    EXPECT_EQ(ExpandTexts(rule, "20240101T090000", "20240102", "20240104"),
              Texts({"20240102T090000", "20240103T090000"}));
  }
}

// Asking for later and later ends goes on from where the last expansion stopped; the cache
// it builds must be the one a single expansion up to the last end builds, whatever part of a
// step the earlier ends fell in and whatever the rule counts.
TEST(RecurrenceExpand, ExpandingInStagesGivesWhatOneExpansionGives) {
  // The rules mix COUNT, UNTIL, BYSETPOS with a repeated position, BYWEEKNO and lists of hours,
  // minutes and seconds, so that stage ends fall inside a step that yields several instances.
  const char* const rules[] = {
      "FREQ=DAILY",
      "FREQ=DAILY;COUNT=40",
      "FREQ=WEEKLY;INTERVAL=3;UNTIL=20250301T000000",
      "FREQ=YEARLY;BYMONTH=1,6,11;BYDAY=1SU,-1SU",
      "FREQ=YEARLY;BYMONTH=3,10;BYDAY=-1SU;BYHOUR=1,2;COUNT=15",
      "FREQ=MONTHLY;BYMONTHDAY=31,-1,15",
      "FREQ=MONTHLY;BYDAY=MO,FR;BYSETPOS=2,-1,2",
      "FREQ=YEARLY;BYWEEKNO=1,20,53;BYDAY=MO,SU",
      "FREQ=YEARLY;BYYEARDAY=1,100,-1;BYHOUR=6,18;UNTIL=20260101T000000",
      "FREQ=WEEKLY;BYDAY=TU,TH;BYHOUR=9,21;BYMINUTE=0,30",
      "FREQ=HOURLY;INTERVAL=7;BYMINUTE=0,20,40;BYHOUR=1,8,15",
      "FREQ=MINUTELY;INTERVAL=997;BYSECOND=0,30;COUNT=50",
  };
  // The ends rise strictly and several fall within a step; for instance 20241027T013000 lies
  // between the 01:00 and 02:00 instances on 27 October 2024, the last Sunday of October, of the
  // BYHOUR=1,2 rule.
  const char* const ends[] = {"20240101T050000", "20240215T120000", "20240601T003000",
                              "20241027T013000", "20250101T000000", "20250301T000000",
                              "20260101T000000", "20280101T000000"};
  // The cache contents, the completion flag and the capped flag are the state a staged expansion
  // must reproduce exactly.
  const auto same = [](const CICalendarRecurrence& a, const CICalendarRecurrence& b) {
    EXPECT_EQ(recurtest::Texts(a.GetCachedInstances()), recurtest::Texts(b.GetCachedInstances()));
    EXPECT_EQ(a.IsCacheComplete(), b.IsCacheComplete());
    EXPECT_EQ(a.WasCapped(), b.WasCapped());
  };
  for (const char* text : rules) {
    SCOPED_TRACE(text);
    CICalendarRecurrence staged;
    staged.Parse(text);
    // The first stage starts where the single expansion does; each end then becomes the next
    // stage's start.
    std::string from = "20231230T000000";
    for (const char* end : ends) {
      SCOPED_TRACE(end);
      // A fresh rule for each end, so once holds what a single expansion up to that end gives.
      CICalendarRecurrence once;
      once.Parse(text);
      CICalendarRecurrence::DateTimeList all;
      once.Expand(DT("20240101T010000"), Period("20231230T000000", end), all);
      CICalendarRecurrence::DateTimeList staged_out;
      // staged is the same object on every pass, so its cache grows from stage to stage.
      staged.Expand(DT("20240101T010000"), Period(from, end), staged_out);
      same(staged, once);
      // A period that begins where the last one ended gets exactly the new instances.
      Texts expected;
      // once's cache restricted to [from, end), the only instances this stage may return; anything
      // from an earlier stage would be a repeat.
      for (const auto& dt : once.GetCachedInstances())
        if (dt.CompareDateTime(DT(from)) >= 0 && dt.CompareDateTime(DT(end)) < 0) expected.push_back(dt.GetText());
      EXPECT_EQ(recurtest::Texts(staged_out), expected);
      from = end;
    }
  }
  // The limits count the work of all stages together.
  CICalendarRecurrence::ExpansionLimits limits;
  // With 300 steps a daily rule runs out long before the last end in 2028, so both ways must end
  // capped at the same point.
  limits.mMaxSteps = 300;
  for (const char* text : {"FREQ=DAILY", "FREQ=DAILY;BYHOUR=3,4", "FREQ=DAILY;BYHOUR=0"}) {
    SCOPED_TRACE(text);
    CICalendarRecurrence staged;
    staged.SetExpansionLimits(limits);
    staged.Parse(text);
    // Copied from staged after the limits are set and before any expansion, so both begin from the
    // same rule with an empty cache.
    CICalendarRecurrence once(staged);
    CICalendarRecurrence::DateTimeList out;
    // Every stage starts at 20240101 and only the end grows; out is not checked here, only the
    // state left in the caches. If each stage counted its steps anew, staged would get further
    // than once.
    for (const char* end : ends) staged.Expand(DT("20240101T010000"), Period("20240101", end), out);
    // ends[7] is the last end, 20280101T000000.
    once.Expand(DT("20240101T010000"), Period("20240101", ends[7]), out);
    same(staged, once);
    EXPECT_TRUE(staged.WasCapped());
  }
}

// The cache belongs to one start: a different start must expand afresh instead of reusing the old
// instances.
TEST(RecurrenceExpand, AnotherStartDropsTheCache) {
  CICalendarRecurrence rule;
  rule.Parse("FREQ=WEEKLY;COUNT=2");
  EXPECT_EQ(ExpandTexts(rule, "20240101T090000", "20240101", "20250101"),
            Texts({"20240101T090000", "20240108T090000"}));
  // Started a day later, the two weekly instances move to 2 and 9 January.
  EXPECT_EQ(ExpandTexts(rule, "20240102T090000", "20240101", "20250101"),
            Texts({"20240102T090000", "20240109T090000"}));
  // A date-only start on the same day compares equal to the date-time start, but it is
  // another start: its instances are dates.
  EXPECT_EQ(ExpandTexts(rule, "20240102", "20240101", "20250101"),
            Texts({"20240102", "20240109"}));
}

// Copy construction and assignment both carry the cache, and a copy answers the same request with
// the same instances.
TEST(RecurrenceExpand, CopiesAnswerFromTheCopiedCache) {
  CICalendarRecurrence rule;
  rule.Parse("FREQ=MONTHLY;BYDAY=2TU;COUNT=4");
  const Texts first = ExpandTexts(rule, "20240109T120000Z", "20240101", "20250101");
  ASSERT_EQ(first.size(), 4u);
  CICalendarRecurrence copy(rule);
  // Valid right after the copy, before the copy has expanded anything.
  EXPECT_TRUE(copy.IsCacheValid());
  EXPECT_EQ(recurtest::Texts(copy.GetCachedInstances()), first);
  // Expanding the copy with the same start and period returns the four instances of the original.
  EXPECT_EQ(ExpandTexts(copy, "20240109T120000Z", "20240101", "20250101"), first);
  CICalendarRecurrence assigned;
  assigned = rule;
  EXPECT_EQ(ExpandTexts(assigned, "20240109T120000Z", "20240101", "20250101"), first);
}

// Parsing a new rule discards the cache, so the new rule is not answered with the old rule's
// instances.
TEST(RecurrenceExpand, ParseEmptiesTheCache) {
  CICalendarRecurrence rule;
  rule.Parse("FREQ=DAILY;COUNT=2");
  ExpandTexts(rule, "20240101", "20240101", "20250101");
  // The first expansion left a valid cache, so the check after the second Parse shows that Parse
  // emptied it.
  ASSERT_TRUE(rule.IsCacheValid());
  rule.Parse("FREQ=WEEKLY;COUNT=2");
  EXPECT_FALSE(rule.IsCacheValid());
  // WEEKLY with COUNT=2 gives 1 and 8 January, not the daily rule's 1 and 2 January.
  EXPECT_EQ(ExpandTexts(rule, "20240101", "20240101", "20250101"),
            Texts({"20240101", "20240108"}));
}

// ComplexExpand returns true when COUNT ended the expansion and false when the period's end did,
// appending the instances to out either way.
TEST(RecurrenceExpand, ComplexExpandReportsWhatEndedIt) {
  CICalendarRecurrence rule;
  rule.Parse("FREQ=DAILY;BYHOUR=9;COUNT=3");
  CICalendarRecurrence::DateTimeList out;
  // COUNT=3 is reached on 3 January, well inside the period, so the result is true.
  EXPECT_TRUE(rule.ComplexExpand(DT("20240101T090000"), Period("20240101", "20250101"), out));
  EXPECT_EQ(out.size(), 3u);
  rule.Parse("FREQ=DAILY;BYHOUR=9");
  out.clear();
  // Without COUNT the period's end at 20240103 ends it: false, with the instances of 1 and 2
  // January.
  EXPECT_FALSE(rule.ComplexExpand(DT("20240101T090000"), Period("20240101", "20240103"), out));
  EXPECT_EQ(recurtest::Texts(out), Texts({"20240101T090000", "20240102T090000"}));
  // The start comes first whatever the period.
  out.clear();
  // A period entirely before the start still yields the start and nothing more, and the result is
  // false.
  EXPECT_FALSE(rule.ComplexExpand(DT("20240101T090000"), Period("20230101", "20230102"), out));
  EXPECT_EQ(recurtest::Texts(out), Texts({"20240101T090000"}));
}

// The start's TZID is set by hand and the start has no Z, so the instances must carry the zone and
// stay non-UTC.
TEST(RecurrenceExpand, ZoneOfTheStartIsCarried) {
  CICalendarRecurrence rule;
  rule.Parse("FREQ=WEEKLY;BYDAY=MO;COUNT=2");
  iCal::CICalendarDateTime start = DT("20240101T090000");
  start.mTimezone.mTZID = "Europe/Berlin";
  CICalendarRecurrence::DateTimeList out;
  rule.Expand(start, Period("20240101", "20250101"), out);
  ASSERT_EQ(out.size(), 2u);
  // The second instance is produced by stepping, so the zone is carried by the expansion itself
  // and not only by the copied start.
  EXPECT_EQ(out[1].mTimezone.mTZID, "Europe/Berlin");
  EXPECT_FALSE(out[1].mTimezone.mUTC);
}

}  // namespace
