// The RECUR text form: what parsing keeps, what writing gives back, and rules that do not
// parse completely, which keep their text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "CICalendar/CICalendarRecurrence.h"
#include "RecurrenceTestSupport.h"

using iCal::CICalendarRecurrence;

namespace {

// The parts as read, written independently of Generate, so a rule kept verbatim still shows
// what expansion will use.
std::string Parts(const CICalendarRecurrence& r) {
  std::ostringstream os;
  os << "freq=" << r.GetFreq();
  if (r.GetUseCount()) os << " count=" << r.GetCount();
  if (r.GetUseUntil()) os << " until=" << r.GetUntil().GetText();
  os << " interval=" << r.GetInterval();
  auto list = [&](const char* name, const std::vector<int32_t>& values) {
    if (values.empty()) return;
    os << ' ' << name << '=';
    for (std::size_t i = 0; i < values.size(); ++i) os << (i ? "," : "") << values[i];
  };
  list("s", r.GetBySeconds());
  list("mi", r.GetByMinutes());
  list("h", r.GetByHours());
  if (!r.GetByDay().empty()) {
    os << " day=";
    for (std::size_t i = 0; i < r.GetByDay().size(); ++i) {
      os << (i ? "," : "") << r.GetByDay()[i].first << '/' << r.GetByDay()[i].second;
    }
  }
  list("md", r.GetByMonthDay());
  list("yd", r.GetByYearDay());
  list("wn", r.GetByWeekNo());
  list("mo", r.GetByMonth());
  list("sp", r.GetBySetPos());
  os << " wkst=" << r.GetWeekStart();
  return os.str();
}

struct TextCase {
  const char* input;
  const char* parts;    // what was read
  const char* written;  // what Generate gives back
  bool complete;
};

const TextCase kCases[] = {
    // Read completely: written back in canonical form.
    {"FREQ=DAILY", "freq=3 interval=1 wkst=1", "FREQ=DAILY", true},
    {"FREQ=daily", "freq=3 interval=1 wkst=1", "FREQ=DAILY", true},
    {" FREQ=HOURLY; COUNT=2", "freq=2 count=2 interval=1 wkst=1", "FREQ=HOURLY;COUNT=2", true},
    {"FREQ=WEEKLY;COUNT=0", "freq=4 count=1 interval=1 wkst=1", "FREQ=WEEKLY;COUNT=1", true},
    {"FREQ=DAILY;INTERVAL=-3", "freq=3 interval=1 wkst=1", "FREQ=DAILY", true},
    {"FREQ=YEARLY;bymonth=2,8;byday=+2mo", "freq=6 interval=1 day=2/1 mo=2,8 wkst=1",
     "FREQ=YEARLY;BYDAY=2MO;BYMONTH=2,8", true},
    {"FREQ=WEEKLY;WKST=SU;INTERVAL=1", "freq=4 interval=1 wkst=0", "FREQ=WEEKLY;WKST=SU", true},
    {"FREQ=MONTHLY;BYDAY=1MO,-1FR,TU", "freq=5 interval=1 day=1/1,-1/5,0/2 wkst=1",
     "FREQ=MONTHLY;BYDAY=1MO,-1FR,TU", true},
    {"FREQ=DAILY;", "freq=3 interval=1 wkst=1", "FREQ=DAILY", true},
    // Parts are cut like content-line tokens: a quoted part runs to its closing quote.
    {"\"FREQ=DAILY\";COUNT=2", "freq=3 count=2 interval=1 wkst=1", "FREQ=DAILY;COUNT=2", true},
    {"FREQ=DAILY;\"COUNT=2;BYHOUR=9\"", "freq=3 count=2 interval=1 wkst=1",
     "FREQ=DAILY;\"COUNT=2;BYHOUR=9\"", false},
    {"FREQ=YEARLY;BYMONTH=13;BYHOUR=99", "freq=6 interval=1 h=99 mo=13 wkst=1",
     "FREQ=YEARLY;BYHOUR=99;BYMONTH=13", true},
    {"FREQ=YEARLY;UNTIL=20241231;INTERVAL=2;BYSETPOS=-1,1;BYYEARDAY=-1;BYWEEKNO=52;"
     "BYMONTHDAY=-1,15;BYMINUTE=0,30;BYSECOND=0",
     "freq=6 until=20241231 interval=2 s=0 mi=0,30 md=-1,15 yd=-1 wn=52 sp=-1,1 wkst=1",
     "FREQ=YEARLY;UNTIL=20241231;INTERVAL=2;BYSECOND=0;BYMINUTE=0,30;BYMONTHDAY=-1,15;"
     "BYYEARDAY=-1;BYWEEKNO=52;BYSETPOS=-1,1",
     true},
    {"FREQ=MINUTELY;UNTIL=20240101T120000Z;BYSECOND=-0",
     "freq=1 until=20240101T120000Z interval=1 s=0 wkst=1",
     "FREQ=MINUTELY;UNTIL=20240101T120000Z;BYSECOND=0", true},

    // Not read completely: the parts read so far stay, the text is kept as it came.
    {"freq=DAILY", "freq=6 interval=1 wkst=1", "freq=DAILY", false},
    {"", "freq=6 interval=1 wkst=1", "", false},
    {"FREQ=DAILY ;COUNT=2", "freq=6 interval=1 wkst=1", "FREQ=DAILY ;COUNT=2", false},
    {"FREQ=DAILY;COUNT=5x", "freq=3 count=5 interval=1 wkst=1", "FREQ=DAILY;COUNT=5x", false},
    {"FREQ=DAILY;COUNT=5;UNTIL=20240101T000000Z", "freq=3 count=5 interval=1 wkst=1",
     "FREQ=DAILY;COUNT=5;UNTIL=20240101T000000Z", false},
    {"FREQ=DAILY;UNTIL=20240101T000000Z;COUNT=5", "freq=3 until=20240101T000000Z interval=1 wkst=1",
     "FREQ=DAILY;UNTIL=20240101T000000Z;COUNT=5", false},
    {"FREQ=DAILY;BYHOUR=9;BYHOUR=10;BYMINUTE=5", "freq=3 interval=1 h=9 wkst=1",
     "FREQ=DAILY;BYHOUR=9;BYHOUR=10;BYMINUTE=5", false},
    {"FREQ=MONTHLY;FOO=1;BYDAY=MO", "freq=5 interval=1 wkst=1", "FREQ=MONTHLY;FOO=1;BYDAY=MO",
     false},
    {"FREQ=YEARLY;RSCALE=CHINESE;BYMONTH=5", "freq=6 interval=1 wkst=1",
     "FREQ=YEARLY;RSCALE=CHINESE;BYMONTH=5", false},
    {"FREQ=WEEKLY;WKST=MONDAY;COUNT=3", "freq=4 interval=1 wkst=1",
     "FREQ=WEEKLY;WKST=MONDAY;COUNT=3", false},
    {"FREQ=DAILY;;COUNT=5", "freq=3 interval=1 wkst=1", "FREQ=DAILY;;COUNT=5", false},
    {"FREQ=MONTHLY;BYDAY=MON", "freq=5 interval=1 day=0/1 wkst=1", "FREQ=MONTHLY;BYDAY=MON",
     false},
    {"FREQ=YEARLY;BYMONTH=X", "freq=6 interval=1 mo=0 wkst=1", "FREQ=YEARLY;BYMONTH=X", false},
    {"FREQ=YEARLY;BYMONTH=1,,2", "freq=6 interval=1 mo=1,0,2 wkst=1", "FREQ=YEARLY;BYMONTH=1,,2",
     false},
    // A list item is read only while text remains: no 0 for an empty value or a trailing
    // comma, and an empty list does not make a second part of its name a repeat.
    {"FREQ=YEARLY;BYMONTH=", "freq=6 interval=1 wkst=1", "FREQ=YEARLY;BYMONTH=", false},
    {"FREQ=YEARLY;BYMONTH=1,", "freq=6 interval=1 mo=1 wkst=1", "FREQ=YEARLY;BYMONTH=1,", false},
    {"FREQ=DAILY;BYHOUR=;BYHOUR=9", "freq=3 interval=1 h=9 wkst=1", "FREQ=DAILY;BYHOUR=;BYHOUR=9",
     false},
    {"FREQ=DAILY;BYSECOND=1,99999999999,2", "freq=3 interval=1 s=1 wkst=1",
     "FREQ=DAILY;BYSECOND=1,99999999999,2", false},
    {"FREQ=DAILY;BYDAY=1MO,9999999999TU", "freq=3 interval=1 day=1/1 wkst=1",
     "FREQ=DAILY;BYDAY=1MO,9999999999TU", false},
    {"FREQ=YEARLY;COUNT=3;COUNT=4", "freq=6 count=4 interval=1 wkst=1",
     "FREQ=YEARLY;COUNT=3;COUNT=4", false},
    {"FREQ=DAILY;UNTIL=2024", "freq=3 until=19700101T000000 interval=1 wkst=1",
     "FREQ=DAILY;UNTIL=2024", false},
    {"FREQ=DAILY;INTERVAL=99999999999", "freq=3 interval=2147483647 wkst=1",
     "FREQ=DAILY;INTERVAL=99999999999", false},
};

TEST(RecurrenceText, ParseAndGenerate) {
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.input);
    CICalendarRecurrence rule;
    rule.Parse(c.input);
    EXPECT_EQ(Parts(rule), c.parts);
    EXPECT_EQ(rule.GetText(), c.written);
    EXPECT_EQ(rule.IsParsedCompletely(), c.complete);
  }
}

TEST(RecurrenceText, CanonicalTextReadsBackToTheSameRule) {
  for (const TextCase& c : kCases) {
    if (!c.complete) continue;
    SCOPED_TRACE(c.input);
    CICalendarRecurrence rule;
    rule.Parse(c.input);
    CICalendarRecurrence again;
    again.Parse(rule.GetText());
    EXPECT_TRUE(again.IsParsedCompletely());
    EXPECT_EQ(Parts(again), Parts(rule));
    EXPECT_EQ(again.GetText(), rule.GetText());
  }
}

// A five-instance rule that the reader only partly understands must not come back as an
// endless one: written out (as a backup does) and read in again, it still has its COUNT.
TEST(RecurrenceText, PartlyReadRuleSurvivesAWriteAndARead) {
  const std::string text = "FREQ=DAILY;X-SOURCE=abc;COUNT=5";
  CICalendarRecurrence rule;
  rule.Parse(text);
  EXPECT_FALSE(rule.GetUseCount());
  CICalendarRecurrence copy(rule);
  EXPECT_EQ(copy.GetText(), text);
  CICalendarRecurrence assigned;
  assigned = rule;
  EXPECT_EQ(assigned.GetText(), text);
  // A later complete parse drops the kept text.
  assigned.Parse("FREQ=WEEKLY");
  EXPECT_TRUE(assigned.IsParsedCompletely());
  EXPECT_EQ(assigned.GetText(), "FREQ=WEEKLY");
  EXPECT_TRUE(assigned.GetOriginalText().empty());
}

TEST(RecurrenceText, ClearResetsPartsAndKeptText) {
  CICalendarRecurrence rule;
  rule.Parse("FREQ=DAILY;COUNT=3;BYHOUR=1;FOO");
  rule.Clear();
  EXPECT_EQ(Parts(rule), "freq=6 interval=1 wkst=1");
  EXPECT_EQ(rule.GetText(), "FREQ=YEARLY");
}

}  // namespace
