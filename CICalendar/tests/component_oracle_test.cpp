// Instances of recurring components (DTSTART with RRULE, RDATE, EXRULE and EXDATE gathered
// from the component, then expanded) against Python's dateutil rruleset, which takes DTSTART
// as the first instance the way the iCalendar standard does. The cases stay where this
// library's expansion and the standard agree: floating, UTC and date values; common
// frequencies with COUNT or UNTIL; a DTSTART that is an instance of every rule (the standard
// counts a DTSTART into COUNT and excludes it by an EXRULE even when it does not match the
// rule, dateutil does neither).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ComponentTestSupport.h"
#include "RecurrenceTestSupport.h"

using namespace iCal;
using Texts = std::vector<std::string>;

namespace {

// Reads "id<TAB>DTSTART<TAB>RRULEs<TAB>EXRULEs<TAB>RDATEs<TAB>EXDATEs<TAB>FROM<TAB>TO" lines
// (lists joined by "|") and prints "id<TAB>instances" for the half-open window.
const std::string kOracle = std::string(recurtest::kPythonDateTexts) + R"PY(
import sys, warnings
from dateutil.rrule import rrulestr, rruleset


def items(field):
    return [x for x in field.split('|') if x]

for line in open(sys.argv[1]):
    line = line.rstrip('\n')
    if not line:
        continue
    ident, dtstart, rrules, exrules, rdates, exdates, lo, hi = line.split('\t')
    start, kind = parse(dtstart)
    lo, _ = parse(lo)
    hi, _ = parse(hi)
    if kind == 'utc':
        lo = lo.replace(tzinfo=tzutc()); hi = hi.replace(tzinfo=tzutc())
    s = rruleset()
    s.rdate(start)
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        for r in items(rrules):
            s.rrule(rrulestr(r, dtstart=start))
        for r in items(exrules):
            s.exrule(rrulestr(r, dtstart=start))
    for d in items(rdates):
        s.rdate(parse(d)[0])
    for d in items(exdates):
        s.exdate(parse(d)[0])
    out = []
    for d in s:
        if d >= hi or len(out) > 5000:
            break
        if d >= lo:
            out.append(show(d, kind))
    print(ident + '\t' + ','.join(out))
)PY";

struct Case {
  std::string start;
  Texts rrules, exrules, rdates, exdates;
  std::string from, to;
};

std::string Join(const Texts& texts, const char* separator) {
  std::string joined;
  for (const auto& t : texts) joined += (joined.empty() ? "" : separator) + t;
  return joined;
}

std::string ComponentText(const Case& c) {
  const bool date = c.start.size() == 8;
  std::string text = "BEGIN:VEVENT\r\nUID:oracle\r\n";
  text += std::string("DTSTART") + (date ? ";VALUE=DATE:" : ":") + c.start + "\r\n";
  for (const auto& r : c.rrules) text += "RRULE:" + r + "\r\n";
  for (const auto& r : c.exrules) text += "EXRULE:" + r + "\r\n";
  if (!c.rdates.empty()) text += std::string("RDATE") + (date ? ";VALUE=DATE:" : ":") + Join(c.rdates, ",") + "\r\n";
  // EXDATEs one per line, as many producers write them.
  for (const auto& d : c.exdates) text += std::string("EXDATE") + (date ? ";VALUE=DATE:" : ":") + d + "\r\n";
  return text + "END:VEVENT\r\n";
}

Texts Ours(const Case& c) {
  auto event = comptest::Read<CICalendarVEvent>(ComponentText(c));
  if (!event) return {"no component"};
  CICalendarRecurrenceSet set;
  if (event->GetRecurrenceSet() != nullptr) set = *event->GetRecurrenceSet();
  CICalendarRecurrenceSet::DateTimeList out;
  set.Expand(event->GetStart(), recurtest::Period(c.from, c.to), out);
  return recurtest::Texts(out);
}

std::map<std::string, Texts> AskOracle(const std::vector<Case>& cases, bool& ok) {
  std::string input;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    input += std::to_string(i) + "\t" + c.start + "\t" + Join(c.rrules, "|") + "\t" + Join(c.exrules, "|") + "\t" +
             Join(c.rdates, "|") + "\t" + Join(c.exdates, "|") + "\t" + c.from + "\t" + c.to + "\n";
  }
  const std::string output = recurtest::RunPython(kOracle, input, ok);
  std::map<std::string, Texts> answers;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto fields = recurtest::Split(line, '\t');
    if (fields.size() != 2) continue;
    answers[fields[0]] = fields[1].empty() ? Texts{} : recurtest::Split(fields[1], ',');
  }
  return answers;
}

const std::vector<Case>& FixedCases() {
  static const std::vector<Case> cases = {
      {"20240105T100000", {"FREQ=DAILY;COUNT=10"}, {}, {"20240120T090000"}, {"20240107T100000"},
       "20240101T000000", "20250101T000000"},
      {"20240101T083000", {"FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20240301T000000"}, {},
       {}, {"20240103T083000", "20240212T083000"}, "20240115T000000", "20240401T000000"},
      {"20240131T120000", {"FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=12"}, {}, {}, {}, "20240101T000000", "20260101T000000"},
      {"20240109T180000", {"FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU;COUNT=8"}, {}, {}, {"20240514T180000"},
       "20240101T000000", "20260101T000000"},
      {"20240106T070000", {"FREQ=DAILY;COUNT=30"}, {"FREQ=WEEKLY;BYDAY=SA,SU"}, {}, {},
       "20240101T000000", "20240301T000000"},
      {"20240105", {"FREQ=WEEKLY;COUNT=5"}, {}, {"20240301"}, {"20240112"}, "20240101", "20250101"},
      {"20240105T100000Z", {"FREQ=HOURLY;INTERVAL=7;COUNT=20"}, {}, {"20240104T000000Z"}, {"20240106T030000Z"},
       "20240105T000000Z", "20240110T000000Z"},
      // Two rules whose instances interleave and meet at the start.
      {"20240115T090000", {"FREQ=WEEKLY;BYDAY=MO,TH;COUNT=4", "FREQ=MONTHLY;BYMONTHDAY=15;COUNT=3"}, {}, {}, {},
       "20240101T000000", "20250101T000000"},
      // No rule: the start and the RDATEs, minus an EXDATE.
      {"20240105T100000", {}, {}, {"20240110T100000", "20240103T100000", "20240110T100000"}, {"20240105T100000"},
       "20240101T000000", "20250101T000000"},
      // The window cuts the series on both sides.
      {"20240101T000000", {"FREQ=DAILY;INTERVAL=3;COUNT=40"}, {}, {}, {}, "20240110T000000", "20240201T000000"},
  };
  return cases;
}

std::vector<Case> RandomCases(std::size_t count) {
  std::mt19937 rng(11105);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char* freqs[] = {"DAILY", "WEEKLY", "MONTHLY"};
  const char* days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  std::vector<Case> cases;
  for (std::size_t i = 0; i < count; ++i) {
    Case c;
    char start[32];
    std::snprintf(start, sizeof start, "2024%02d%02dT%02d%02d00", pick(1, 12), pick(1, 28), pick(0, 23), pick(0, 3) * 15);
    c.start = start;
    // days[] starts on Monday, GetDayOfWeek on Sunday.
    const int startIndex = (recurtest::DT(c.start).GetDayOfWeek() + 6) % 7;
    const std::string startDay = days[startIndex];
    // Another day (a repeated BYDAY entry is a case of its own, left to the rule tests).
    auto otherDay = [&] { return std::string(days[(startIndex + pick(1, 6)) % 7]); };
    std::string rule = std::string("FREQ=") + freqs[pick(0, 2)] + ";COUNT=" + std::to_string(pick(1, 25));
    if (pick(0, 2) == 0) rule += ";INTERVAL=" + std::to_string(pick(2, 4));
    if (rule.find("WEEKLY") != std::string::npos && pick(0, 1) == 0)
      rule += ";BYDAY=" + startDay + "," + otherDay();
    c.rrules.push_back(rule);
    if (pick(0, 3) == 0) c.exrules.push_back("FREQ=WEEKLY;INTERVAL=2;BYDAY=" + startDay + "," + otherDay());
    // RDATEs and EXDATEs on and off the rule's grid: whole days after the start keep its time.
    for (int n = pick(0, 3); n > 0; --n) {
      CICalendarDateTime d = recurtest::DT(c.start);
      d.AddUnits(eDays, pick(0, 200));
      if (pick(0, 1)) d.AddUnits(eHours, pick(1, 5));
      (pick(0, 1) ? c.rdates : c.exdates).push_back(d.GetText());
    }
    c.from = "20240101T000000";
    c.to = pick(0, 1) ? "20260101T000000" : "20240601T000000";
    cases.push_back(c);
  }
  return cases;
}

}  // namespace

TEST(ComponentOracle, GatheredSetsExpandLikeDateutil) {
  std::vector<Case> cases = FixedCases();
  const auto random = RandomCases(100);
  cases.insert(cases.end(), random.begin(), random.end());
  bool ok = false;
  const auto answers = AskOracle(cases, ok);
  if (!ok) GTEST_SKIP() << "no /usr/bin/python3 with dateutil";
  ASSERT_EQ(cases.size(), answers.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(ComponentText(cases[i]));
    EXPECT_EQ(answers.at(std::to_string(i)), Ours(cases[i]));
  }
}

TEST(ComponentOracle, LinkedInstanceExpandsTheMastersRuleWithItsOwnExdates) {
  auto master = comptest::Read<CICalendarVEvent>(
      "BEGIN:VEVENT\r\nUID:m\r\nDTSTART:20240101T100000\r\nRRULE:FREQ=DAILY;COUNT=5\r\n"
      "EXDATE:20240102T100000\r\nEND:VEVENT\r\n");
  auto instance = comptest::Read<CICalendarVEvent>(
      "BEGIN:VEVENT\r\nUID:m\r\nRECURRENCE-ID:20240103T100000\r\nEXDATE:20240104T100000\r\nEND:VEVENT\r\n");
  instance->SetMaster(master.get());
  instance->TakeMasterTiming();
  CICalendarRecurrenceSet::DateTimeList out;
  CICalendarRecurrenceSet set = *instance->GetRecurrenceSet();
  set.Expand(master->GetStart(), recurtest::Period("20240101T000000", "20250101T000000"), out);
  // The instance's own EXDATE stands in for the master's: it reads EXDATE from itself first.
  EXPECT_EQ((Texts{"20240101T100000", "20240102T100000", "20240103T100000", "20240105T100000"}),
            recurtest::Texts(out));
}
