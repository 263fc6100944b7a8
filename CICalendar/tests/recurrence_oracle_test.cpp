// Expansion against an independent implementation: Python's dateutil (rrulestr), run with the
// system's interpreter at test time. Rules come from a fixed seed, in the region where this
// library's expansion and the iCalendar standard agree, plus a peer's regression table from the
// shared corpus (the rules where that peer and dateutil agree). A difference is a failure
// unless it is one of the departures listed below, which this library makes on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "CICalendar/CICalendarRecurrence.h"
#include "RecurrenceTestSupport.h"

using iCal::CICalendarRecurrence;
using recurtest::Split;
using Texts = std::vector<std::string>;

namespace {

// Reads "id<TAB>DTSTART<TAB>RULE<TAB>END<TAB>MODE" lines. Mode "first" expands from the first
// instance at or after DTSTART (so the start matches the rule); mode "as-is" from DTSTART.
// Prints "id<TAB>start<TAB>instances" with comma-separated instances before END, or
// "id<TAB>ERROR".
const std::string kOracle = std::string(recurtest::kPythonDateTexts) + R"PY(
import re, sys, itertools, warnings
from dateutil.rrule import rrulestr


def expand(rule, start, end):
    r = rrulestr(rule, dtstart=start)
    # Bound the search by the end as well: a COUNT rule that matches nothing would otherwise
    # be searched up to the year 9999.
    if r._until is None or r._until >= end:
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            r = r.replace(until=end - timedelta(seconds=1))
    return [d for d in itertools.islice(r, 5000) if d < end]

for line in open(sys.argv[1]):
    line = line.rstrip('\n')
    if not line:
        continue
    ident, dtstart, rule, end, mode = line.split('\t')
    try:
        start, kind = parse(dtstart)
        stop, _ = parse(end)
        if kind == 'utc':
            stop = stop.replace(tzinfo=tzutc())
        if kind != 'utc':
            # A floating start reads a UTC UNTIL as a floating time, as field comparison does.
            rule = re.sub(r'(UNTIL=[0-9]{8}T[0-9]{6})Z', r'\1', rule)
        if mode == 'first':
            first = expand(rule, start, stop)
            if not first:
                print(ident + '\tERROR')
                continue
            start = first[0]
        out = expand(rule, start, stop)
        print(ident + '\t' + show(start, kind) + '\t' + ','.join(show(d, kind) for d in out))
    except Exception as e:
        print(ident + '\tERROR')
)PY";

struct OracleCase {
  std::string id;
  std::string start;
  std::string rule;
  std::string end;
  std::string mode;
  std::string comment;
};

struct OracleAnswer {
  std::string start;
  Texts instances;
};

std::map<std::string, OracleAnswer> AskOracle(const std::vector<OracleCase>& cases, bool& ok) {
  std::string input;
  for (const OracleCase& c : cases) {
    input += c.id + "\t" + c.start + "\t" + c.rule + "\t" + c.end + "\t" + c.mode + "\n";
  }
  const std::string output = recurtest::RunPython(kOracle, input, ok);
  std::map<std::string, OracleAnswer> answers;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const Texts fields = Split(line, '\t');
    if (fields.size() != 3) continue;
    OracleAnswer answer;
    answer.start = fields[1];
    if (!fields[2].empty()) answer.instances = Split(fields[2], ',');
    answers[fields[0]] = answer;
  }
  return answers;
}

Texts Ours(const std::string& rule, const std::string& start, const std::string& end) {
  return recurtest::ExpandTexts(rule, start, start, end);
}

// ---- the departures this library makes on purpose ----

struct RuleView {
  CICalendarRecurrence rule;
  iCal::CICalendarDateTime start;
  bool HasOrdinal() const {
    for (const auto& entry : rule.GetByDay()) {
      if (entry.first != 0) return true;
    }
    return false;
  }
  bool AnyAbove(const std::vector<int32_t>& list, int32_t bound) const {
    for (int32_t v : list) {
      if (v > bound || v < -bound) return true;
    }
    return false;
  }
};

struct Departure {
  const char* name;
  const char* reason;
  std::function<bool(const RuleView&, const Texts& ours, const Texts& theirs)> applies;
};

const std::vector<Departure>& Departures() {
  static const std::vector<Departure> departures = {
      {"start first",
       "the start is always the first instance, also when it does not match the rule",
       [](const RuleView& v, const Texts& ours, const Texts& theirs) {
         const std::string start = v.start.GetText();
         return !ours.empty() && ours[0] == start &&
                std::find(theirs.begin(), theirs.end(), start) == theirs.end();
       }},
      {"month days normalised",
       "a BYMONTHDAY beyond the month's length is carried into the next month (a negative one "
       "into the month before) instead of being skipped",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.rule.GetFreq() >= iCal::eMonthly && v.AnyAbove(v.rule.GetByMonthDay(), 28);
       }},
      {"year days normalised",
       "a BYYEARDAY beyond the year's length (366 in a common year) is carried into the next "
       "year (a negative one into the year before) instead of being skipped",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.rule.GetFreq() == iCal::eYearly && v.AnyAbove(v.rule.GetByYearDay(), 365);
       }},
      {"ordinals run on",
       "a BYDAY ordinal beyond the occurrences in the month (or year) gives a day of a "
       "neighbouring month (or year) instead of nothing",
       [](const RuleView& v, const Texts&, const Texts&) {
         for (const auto& entry : v.rule.GetByDay()) {
           if (entry.first >= 5 || entry.first <= -5) return true;
         }
         return false;
       }},
      {"yearly month keeps the day",
       "BYMONTH at YEARLY replaces the month and keeps the start's day unnormalised, so a "
       "start on the 31st yields 31 February when no part sets the day",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.rule.GetFreq() == iCal::eYearly && !v.rule.GetByMonth().empty() &&
                v.rule.GetByDay().empty() && v.rule.GetByMonthDay().empty() &&
                v.rule.GetByYearDay().empty() && v.rule.GetByWeekNo().empty() && v.start.mDay > 28;
       }},
      {"yearly month days in the start's month",
       "BYMONTHDAY at YEARLY without BYMONTH expands within the cursor's month only",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.rule.GetFreq() == iCal::eYearly && v.rule.GetByMonth().empty() &&
                !v.rule.GetByMonthDay().empty();
       }},
      {"weekly ordinals unused",
       "BYDAY entries with an ordinal are not used at WEEKLY (only ordinal-0 entries expand)",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.rule.GetFreq() == iCal::eWeekly && v.HasOrdinal();
       }},
      {"ordinal limits count in the month",
       "where BYDAY limits, its ordinal always counts within the candidate's month",
       [](const RuleView& v, const Texts&, const Texts&) {
         const auto f = v.rule.GetFreq();
         return v.HasOrdinal() &&
                (f <= iCal::eDaily ||
                 (f == iCal::eYearly &&
                  (!v.rule.GetByYearDay().empty() || !v.rule.GetByMonthDay().empty())) ||
                 (f == iCal::eMonthly && !v.rule.GetByYearDay().empty()));
       }},
      {"week numbers",
       "weeks run Sunday to Saturday with week 1 the one holding 1 January (not ISO weeks, "
       "WKST not used), and BYWEEKNO also limits from SECONDLY to WEEKLY",
       [](const RuleView& v, const Texts&, const Texts&) { return !v.rule.GetByWeekNo().empty(); }},
      {"year days only yearly",
       "BYYEARDAY is not used below YEARLY (at MONTHLY it only turns BYDAY into a limit)",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.rule.GetFreq() != iCal::eYearly && !v.rule.GetByYearDay().empty();
       }},
      {"monthly cursor on the last day",
       "the MONTHLY cursor stands on the month's last day when the start's day is missing, so "
       "a rule whose day comes from the start yields the 30th or the 28th",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.rule.GetFreq() == iCal::eMonthly && v.rule.GetByMonthDay().empty() &&
                v.start.mDay > 28;
       }},
      {"leap day yearly", "a YEARLY rule from 29 February goes on on 1 March in common years",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.rule.GetFreq() == iCal::eYearly && v.start.mMonth == 2 && v.start.mDay == 29;
       }},
      {"set positions repeat", "BYSETPOS that selects one candidate twice yields it twice",
       [](const RuleView& v, const Texts&, const Texts&) {
         const auto& p = v.rule.GetBySetPos();
         bool positive = false;
         bool negative = false;
         for (int32_t n : p) (n > 0 ? positive : negative) = true;
         Texts copy;
         for (int32_t n : p) copy.push_back(std::to_string(n));
         std::sort(copy.begin(), copy.end());
         return (positive && negative) ||
                std::adjacent_find(copy.begin(), copy.end()) != copy.end();
       }},
      {"repeated candidates",
       "candidates are not merged: list values that give one date-time (BYHOUR=9,9, a month "
       "day reached from both ends) yield it once per value, and count once per value for "
       "BYSETPOS",
       [](const RuleView& v, const Texts& ours, const Texts&) {
         Texts sorted = ours;
         std::sort(sorted.begin(), sorted.end());
         if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return true;
         bool positive = false;
         bool negative = false;
         for (int32_t n : v.rule.GetByMonthDay()) (n > 0 ? positive : negative) = true;
         return !v.rule.GetBySetPos().empty() && positive && negative;
       }},
      {"weekly month limit on the cursor",
       "at WEEKLY, BYMONTH limits the cursor before BYDAY expands its week, so the days of a "
       "week that crosses into another month follow the cursor's month",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.rule.GetFreq() == iCal::eWeekly && !v.rule.GetByMonth().empty() &&
                !v.rule.GetByDay().empty();
       }},
      {"time parts on dates",
       "BYHOUR, BYMINUTE and BYSECOND still expand a date-only start, giving one equal date "
       "per value",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.start.mDateOnly && (!v.rule.GetByHours().empty() ||
                                      !v.rule.GetByMinutes().empty() ||
                                      !v.rule.GetBySeconds().empty());
       }},
      {"day numbers after 2100",
       "weekdays come from a day number that counts every fourth year as a leap year, so they "
       "differ from the true calendar after 28 February 2100",
       [](const RuleView&, const Texts& ours, const Texts& theirs) {
         auto late = [](const Texts& list) {
           return std::any_of(list.begin(), list.end(),
                              [](const std::string& t) { return t.compare(0, 8, "21000301") >= 0; });
         };
         return late(ours) || late(theirs);
       }},
      // Not a departure of ours but a trait of the oracle, listed so that it is not mistaken
      // for one: dateutil builds the first week's set from DTSTART on instead of from the
      // week's start, so BYSETPOS positions differ in that week.
      {"oracle: first week from the start",
       "dateutil counts BYSETPOS positions of the first WEEKLY set from DTSTART, not from the "
       "start of its week",
       [](const RuleView& v, const Texts&, const Texts&) {
         return v.rule.GetFreq() == iCal::eWeekly && !v.rule.GetBySetPos().empty();
       }},
  };
  return departures;
}

// The names of the departures that explain a difference, or none.
std::vector<std::string> Explain(const std::string& ruleText, const std::string& start,
                                 const Texts& ours, const Texts& theirs) {
  RuleView view;
  view.rule.Parse(ruleText);
  view.start.Parse(start);
  std::vector<std::string> names;
  for (const Departure& d : Departures()) {
    if (d.applies(view, ours, theirs)) names.push_back(d.name);
  }
  return names;
}

std::string Join(const Texts& list) {
  std::string text;
  for (const auto& t : list) text += (text.empty() ? "" : ",") + t;
  return text;
}

// ---- rules from a fixed seed, where the standard and this library agree ----

class RuleGenerator {
 public:
  explicit RuleGenerator(uint32_t seed) : mRandom(seed) {}

  OracleCase Next(int index) {
    OracleCase c;
    c.id = "g" + std::to_string(index);
    c.mode = "first";
    static const char* const kFreqs[] = {"HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    const int freq = Pick(0, 4);  // 0 HOURLY .. 4 YEARLY
    const int year = Pick(1971, 2090);
    const int month = Pick(1, 12);
    const int day = Pick(1, 28);
    const bool dateOnly = freq >= 1 && Pick(0, 4) == 0;
    char start[48];
    if (dateOnly) {
      std::snprintf(start, sizeof start, "%04d%02d%02d", year, month, day);
    } else {
      std::snprintf(start, sizeof start, "%04d%02d%02dT%02d%02d%02d", year, month, day,
                    Pick(0, 23), Pick(0, 3) * 15, Pick(0, 1) * 30);
    }
    c.start = start;
    std::string rule = std::string("FREQ=") + kFreqs[freq];
    if (Pick(0, 1) == 0) rule += ";INTERVAL=" + std::to_string(Pick(1, 4));

    const bool anyOrdinal = freq == 3 || freq == 4;
    bool bigSets = false;
    switch (freq) {
      case 0:  // HOURLY: date limits, hour limit, minute expansion
        if (Pick(0, 2) == 0) rule += ";BYDAY=" + Weekdays(Pick(1, 3), false, 0);
        if (Pick(0, 2) == 0) rule += ";BYMONTHDAY=" + Numbers(Pick(1, 3), 1, 28, true);
        if (Pick(0, 1) == 0) rule += ";BYHOUR=" + Numbers(Pick(1, 4), 0, 23, false);
        if (Pick(0, 2) == 0) rule += ";BYMINUTE=" + Numbers(Pick(1, 3), 0, 59, false);
        if (Pick(0, 4) == 0) rule += ";BYSECOND=" + Numbers(Pick(1, 2), 0, 59, false);
        break;
      case 1:  // DAILY: date limits, time expansions
        if (Pick(0, 2) == 0) rule += ";BYMONTH=" + Numbers(Pick(1, 4), 1, 12, false);
        if (Pick(0, 2) == 0) rule += ";BYMONTHDAY=" + Numbers(Pick(1, 4), 1, 28, true);
        if (Pick(0, 1) == 0) rule += ";BYDAY=" + Weekdays(Pick(1, 4), false, 0);
        if (!dateOnly && Pick(0, 2) == 0) rule += ";BYHOUR=" + Numbers(Pick(1, 3), 0, 23, false);
        if (!dateOnly && Pick(0, 3) == 0) rule += ";BYMINUTE=" + Numbers(Pick(1, 2), 0, 59, false);
        if (!dateOnly && Pick(0, 4) == 0) rule += ";BYSECOND=" + Numbers(Pick(1, 2), 0, 59, false);
        break;
      case 2:  // WEEKLY: days in the week, month limit
        if (Pick(0, 3) != 0) {
          const int days = Pick(1, 4);
          rule += ";BYDAY=" + Weekdays(days, false, 0);
          bigSets = days >= 3;
        }
        if (Pick(0, 3) == 0) rule += ";BYMONTH=" + Numbers(Pick(1, 6), 1, 12, false);
        if (!dateOnly && Pick(0, 3) == 0) rule += ";BYHOUR=" + Numbers(Pick(1, 2), 0, 23, false);
        break;
      case 3:  // MONTHLY: month days or weekdays (ordinals within four), month limit
        if (Pick(0, 1) == 0) {
          rule += ";BYMONTHDAY=" + Numbers(Pick(1, 4), 1, 28, true);
          if (Pick(0, 2) == 0) rule += ";BYDAY=" + Weekdays(Pick(1, 4), false, 0);
        } else {
          const bool ordinals = anyOrdinal && Pick(0, 1) == 0;
          const int days = Pick(1, 3);
          rule += ";BYDAY=" + Weekdays(days, ordinals, 4);
          bigSets = !ordinals || days >= 3;
        }
        if (Pick(0, 3) == 0) rule += ";BYMONTH=" + Numbers(Pick(1, 6), 1, 12, false);
        if (!dateOnly && Pick(0, 3) == 0) rule += ";BYHOUR=" + Numbers(Pick(1, 2), 0, 23, false);
        break;
      case 4:  // YEARLY: months with month days or weekdays, or weekdays of the year
        switch (Pick(0, 3)) {
          case 0:
            rule += ";BYMONTH=" + Numbers(Pick(1, 3), 1, 12, false);
            rule += ";BYMONTHDAY=" + Numbers(Pick(1, 3), 1, 28, true);
            if (Pick(0, 2) == 0) rule += ";BYDAY=" + Weekdays(Pick(1, 4), false, 0);
            break;
          case 1: {
            rule += ";BYMONTH=" + Numbers(Pick(1, 3), 1, 12, false);
            const bool ordinals = Pick(0, 1) == 0;
            rule += ";BYDAY=" + Weekdays(Pick(1, 3), ordinals, 4);
            bigSets = !ordinals;
            break;
          }
          case 2:
            rule += ";BYDAY=" + Weekdays(Pick(1, 2), true, 52);
            break;
          default:
            rule += ";BYMONTH=" + Numbers(Pick(1, 4), 1, 12, false);
            break;
        }
        if (!dateOnly && Pick(0, 3) == 0) rule += ";BYHOUR=" + Numbers(Pick(1, 2), 0, 23, false);
        break;
    }
    // BYSETPOS on sets of several candidates, with positions of one sign so that none repeats.
    if (bigSets && Pick(0, 2) == 0) {
      const bool negative = Pick(0, 1) == 0;
      rule += ";BYSETPOS=" + Distinct(Pick(1, 2), 1, 3, negative);
    }
    if (Pick(0, 2) == 0) rule += std::string(";WKST=") + kDays[Pick(0, 6)];
    if (Pick(0, 1) == 0) {
      rule += ";COUNT=" + std::to_string(Pick(1, 40));
    } else {
      static const int kSpan[] = {1000, 200, 60, 36, 12};  // hours, days, weeks, months, years
      int y = year;
      int m = month;
      int d = day;
      long hours = 0;
      const int n = Pick(1, kSpan[freq]);
      switch (freq) {
        case 0: hours = n; break;
        case 1: hours = 24L * n; break;
        case 2: hours = 24L * 7 * n; break;
        case 3: m += n; break;
        default: y += n; break;
      }
      y += (m - 1) / 12;
      m = (m - 1) % 12 + 1;
      d += static_cast<int>(hours / 24);
      // Fold the days into months (no month has fewer than 28).
      while (d > 28) {
        d -= 28;
        if (++m > 12) {
          m = 1;
          ++y;
        }
      }
      char until[48];
      std::snprintf(until, sizeof until, "%04d%02d%02dT%02d0000", std::min(y, 2099), m, d,
                    static_cast<int>(hours % 24));
      rule += std::string(";UNTIL=") + (dateOnly ? std::string(until, 8) : until);
    }
    c.rule = rule;
    c.end = "21000101T000000";
    return c;
  }

 private:
  static constexpr const char* kDays[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(mRandom); }

  std::string Numbers(int count, int lo, int hi, bool allowNegative) {
    std::vector<int> values;
    while (static_cast<int>(values.size()) < count) {
      int v = Pick(lo, hi);
      if (allowNegative && Pick(0, 2) == 0) v = -v;
      if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
    }
    std::string text;
    for (int v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
  }

  std::string Distinct(int count, int lo, int hi, bool negative) {
    std::vector<int> values;
    while (static_cast<int>(values.size()) < count) {
      const int v = Pick(lo, hi);
      if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
    }
    std::string text;
    for (int v : values) text += (text.empty() ? "" : ",") + std::to_string(negative ? -v : v);
    return text;
  }

  std::string Weekdays(int count, bool ordinals, int maxOrdinal) {
    std::vector<int> days;
    while (static_cast<int>(days.size()) < count) {
      const int d = Pick(0, 6);
      if (std::find(days.begin(), days.end(), d) == days.end()) days.push_back(d);
    }
    std::string text;
    for (int d : days) {
      if (!text.empty()) text += ",";
      if (ordinals) {
        int n = Pick(1, maxOrdinal);
        if (Pick(0, 1) == 0) n = -n;
        text += std::to_string(n);
      }
      text += kDays[d];
    }
    return text;
  }

  std::mt19937 mRandom;
};

constexpr const char* RuleGenerator::kDays[7];

TEST(RecurrenceOracle, SeededRulesAgreeWithDateutil) {
  if (!recurtest::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  RuleGenerator generator(6106);
  std::vector<OracleCase> cases;
  for (int i = 0; i < 400; ++i) cases.push_back(generator.Next(i));
  bool ok = false;
  const auto answers = AskOracle(cases, ok);
  if (!ok && answers.empty()) GTEST_SKIP() << "dateutil is not available";

  int compared = 0;
  int agreed = 0;
  std::map<std::string, int> departures;
  for (const OracleCase& c : cases) {
    const auto it = answers.find(c.id);
    if (it == answers.end()) continue;  // no instance before the end, or refused
    ++compared;
    const Texts ours = Ours(c.rule, it->second.start, c.end);
    const Texts& theirs = it->second.instances;
    if (ours == theirs) {
      ++agreed;
      continue;
    }
    const auto names = Explain(c.rule, it->second.start, ours, theirs);
    for (const auto& n : names) ++departures[n];
    // RECUR_VERBOSE=1 shows every tolerated difference, for reviewing the list above.
    if (std::getenv("RECUR_VERBOSE") != nullptr) {
      std::printf("%s from %s (%s)\n ours:   %s\n theirs: %s\n", c.rule.c_str(),
                  it->second.start.c_str(), names.empty() ? "" : names[0].c_str(),
                  Join(ours).c_str(), Join(theirs).c_str());
    }
    EXPECT_FALSE(names.empty()) << c.rule << " from " << it->second.start << "\n ours:   "
                                << Join(ours) << "\n theirs: " << Join(theirs);
  }
  // The generator stays in the region of agreement: nearly every rule must agree outright.
  EXPECT_GE(compared, 360);
  EXPECT_GE(agreed * 100, compared * 90) << agreed << " of " << compared << " agree";
  std::printf("%d rules compared, %d agree\n", compared, agreed);
  for (const auto& d : departures) std::printf("departure \"%s\": %d rules\n", d.first.c_str(), d.second);
}

std::string CorpusDir() {
  const char* dir = std::getenv("TORVIK_CORPUS_DIR");
  if (dir == nullptr || *dir == '\0') return {};
  struct stat st {};
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return dir;
}

TEST(RecurrenceOracle, PeerRegressionRulesWhereThePeerAndDateutilAgree) {
  const std::string dir = CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no corpus";
  std::ifstream table(dir + "/recurrence/peer_regression_rules.tsv");
  if (!table) GTEST_SKIP() << "no peer regression table in the corpus";
  if (!recurtest::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";

  std::vector<OracleCase> cases;
  std::map<std::string, Texts> expected;
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    const Texts f = Split(line, '\t');
    if (f.size() < 5) continue;
    OracleCase c{f[0], f[1], f[2], "21000101T000000", "as-is", f[3]};
    if (c.start.size() == 8) c.end = "21000101";
    cases.push_back(c);
    expected[c.id] = f[4].empty() ? Texts() : Split(f[4], ',');
  }
  ASSERT_FALSE(cases.empty());
  bool ok = false;
  const auto answers = AskOracle(cases, ok);
  if (!ok && answers.empty()) GTEST_SKIP() << "dateutil is not available";

  int used = 0;
  int agreed = 0;
  for (const OracleCase& c : cases) {
    const auto it = answers.find(c.id);
    if (it == answers.end() || it->second.instances != expected[c.id]) continue;
    ++used;
    const Texts ours = Ours(c.rule, c.start, c.end);
    if (ours == expected[c.id]) {
      ++agreed;
      continue;
    }
    const auto names = Explain(c.rule, c.start, ours, expected[c.id]);
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : "; ") + n;
    std::printf("%s %s departs: %s\n", c.id.c_str(), c.rule.c_str(), joined.c_str());
    EXPECT_FALSE(names.empty()) << c.id << " " << c.rule << " from " << c.start << " ("
                                << c.comment << ")\n ours:   " << Join(ours)
                                << "\n theirs: " << Join(expected[c.id]);
  }
  std::printf("%d peer rules agree with dateutil; %d of them agree with this library\n", used,
              agreed);
  EXPECT_GE(used, 60);
  EXPECT_GE(agreed * 100, used * 60);
}

}  // namespace
