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
#include <iterator>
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

// A departure either explains a whole difference whenever it applies, or, where it can say
// which instances it moves, only those: `explains` then tells, for one instance found in our
// list alone (ours true) or in the oracle's alone, whether the departure accounts for it.
struct Departure {
  const char* name;
  const char* reason;
  std::function<bool(const RuleView&, const Texts& ours, const Texts& theirs)> applies;
  std::function<bool(const RuleView&, const std::string& instance, bool ours)> explains = nullptr;
};

// ---- the calendar as the oracle sees it (proper Gregorian), for the week-number model ----

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int WeekdayOf(int64_t days) { return static_cast<int>(((days + 4) % 7 + 7) % 7); }  // 0 Sunday

struct Ymd {
  int y, m, d;
};
Ymd DateOf(const std::string& text) {
  return {std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)), std::stoi(text.substr(6, 2))};
}
Ymd CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

bool Listed(const std::vector<int32_t>& weeks, int week, int weeksInYear) {
  for (int32_t n : weeks) {
    if (n == week || (n < 0 && weeksInYear + n + 1 == week)) return true;
  }
  return false;
}

// The oracle's weeks: they begin on WKST, and week 1 is the first with four days or more in
// the year.
int64_t FirstWeekStart(int64_t year, int wkst) {
  const int64_t jan1 = DaysFromCivil(year, 1, 1);
  const int into = (WeekdayOf(jan1) - wkst + 7) % 7;
  return into <= 3 ? jan1 - into : jan1 + 7 - into;
}
bool InTheirWeeks(const RuleView& v, const Ymd& date) {
  const int wkst = v.rule.GetWeekStart();
  const int64_t day = DaysFromCivil(date.y, date.m, date.d);
  for (int64_t year = date.y - 1; year <= date.y + 1; ++year) {
    const int64_t first = FirstWeekStart(year, wkst);
    const int64_t next = FirstWeekStart(year + 1, wkst);
    if (day >= first && day < next) {
      return Listed(v.rule.GetByWeekNo(), static_cast<int>((day - first) / 7 + 1),
                    static_cast<int>((next - first) / 7));
    }
  }
  return false;
}

// This library's weeks, as documented: limiting below YEARLY compares the week number of the
// date (its own formula) with the positive values; at YEARLY each value gives a day of the
// year (7n minus the weekday of 1 January, moved as the documented steps do), and BYDAY
// takes the days of the WKST week around it.
int OurWeekNo(const Ymd& date) {
  const int w = WeekdayOf(DaysFromCivil(date.y, 1, 1));
  const int yday = static_cast<int>(DaysFromCivil(date.y, date.m, date.d) - DaysFromCivil(date.y, 1, 1)) + 1;
  const int k = (w == 5 || w == 6) ? yday + w - 7 : yday + w;
  return k / 7 + 1;
}
int64_t OurWeekDay(int64_t year, int32_t n) {
  const int64_t b = WeekdayOf(DaysFromCivil(year, 1, 1));
  const int64_t d = 7 * static_cast<int64_t>(n) - b;
  int64_t at = DaysFromCivil(year, 1, 1);  // only its year matters until a move
  const auto yearOf = [](int64_t days) { return static_cast<int64_t>(CivilFromDays(days).y); };
  if (b <= 4) {
    if (d - 7 > 0) at = DaysFromCivil(year, 1, 1) + d - 8;
    else if (d - 7 < 0) at = DaysFromCivil(year + 1, 1, 1) + d - 7;
  }
  if (d > 0) at = DaysFromCivil(yearOf(at), 1, 1) + d - 1;
  else if (d < 0) at = DaysFromCivil(yearOf(at) + 1, 1, 1) + d;
  return at;
}
bool InOurWeeks(const RuleView& v, const Ymd& date) {
  const int64_t day = DaysFromCivil(date.y, date.m, date.d);
  if (v.rule.GetFreq() != iCal::eYearly) {
    for (int32_t n : v.rule.GetByWeekNo())
      if (n > 0 && n == OurWeekNo(date)) return true;
    return false;
  }
  const int wkst = v.rule.GetWeekStart();
  for (int64_t year = date.y - 2; year <= date.y + 1; ++year) {
    for (int32_t n : v.rule.GetByWeekNo()) {
      const int64_t anchor = OurWeekDay(year, n);
      if (v.rule.GetByDay().empty()) {
        if (day == anchor) return true;
        continue;
      }
      const int64_t weekStart = anchor - (WeekdayOf(anchor) - wkst + 7) % 7;
      if (day >= weekStart && day < weekStart + 7) return true;
    }
  }
  return false;
}

const std::vector<Departure>& Departures() {
  static const std::vector<Departure> departures = {
      {"start first",
       "the start is always the first instance, also when it does not match the rule",
       [](const RuleView& v, const Texts& ours, const Texts& theirs) {
         const std::string start = v.start.GetText();
         return !ours.empty() && ours[0] == start &&
                std::find(theirs.begin(), theirs.end(), start) == theirs.end();
       },
       [](const RuleView& v, const std::string& instance, bool ours) {
         return ours && instance == v.start.GetText();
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
       [](const RuleView& v, const Texts&, const Texts&) { return !v.rule.GetByWeekNo().empty(); },
       // An instance of ours alone lies in our listed weeks and outside the oracle's; one of
       // the oracle's alone the other way round.
       [](const RuleView& v, const std::string& instance, bool ours) {
         const Ymd date = DateOf(instance);
         return InOurWeeks(v, date) == ours && InTheirWeeks(v, date) != ours;
       }},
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
       "weekdays come from a day number that counts every fourth year before the date's year "
       "as a leap year, so from 1 January 2101 on they are a day off the true calendar",
       [](const RuleView&, const Texts& ours, const Texts& theirs) {
         auto late = [](const Texts& list) {
           return std::any_of(list.begin(), list.end(),
                              [](const std::string& t) { return t.compare(0, 8, "21010101") >= 0; });
         };
         return late(ours) || late(theirs);
       },
       [](const RuleView&, const std::string& instance, bool) {
         return instance.compare(0, 8, "21010101") >= 0;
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

// What sets two lists apart: the instances in ours alone and in theirs alone (as multisets,
// so a repeated instance counts).
struct Difference {
  Texts oursAlone;
  Texts theirsAlone;
  bool Empty() const { return oursAlone.empty() && theirsAlone.empty(); }
};

Difference Compare(Texts ours, Texts theirs) {
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  Difference d;
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(d.oursAlone));
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(d.theirsAlone));
  return d;
}

// Removes from `list` the instances `explains` accounts for; returns how many.
std::size_t Account(Texts& list, const std::function<bool(const std::string&)>& explains) {
  const std::size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(), explains), list.end());
  return before - list.size();
}

// Under COUNT, a list with `count` instances more than the other ends earlier: the other's
// instances after its last one, up to `count` of them, are pushed out, not wrong.
void DropPushedOut(Texts& alone, const Texts& shorter, std::size_t count) {
  for (auto it = alone.end(); count > 0 && it != alone.begin();) {
    --it;
    if (shorter.empty() || *it <= shorter.back()) break;
    it = alone.erase(it);
    --count;
  }
}

// The departures that explain the difference between our list and the oracle's, and whether
// they explain all of it. A departure that can name the instances it moves explains those
// only; under COUNT, each instance it adds to one list pushes one instance out of the end of
// that list, so it also explains as many instances of the other list's tail.
std::vector<std::string> Explain(const std::string& ruleText, const std::string& start,
                                 const Texts& ours, const Texts& theirs, bool& explained) {
  RuleView view;
  view.rule.Parse(ruleText);
  view.start.Parse(start);
  Difference left = Compare(ours, theirs);
  std::vector<std::string> names;
  for (const Departure& d : Departures()) {
    if (left.Empty()) break;
    if (!d.applies(view, ours, theirs)) continue;
    if (!d.explains) {
      names.push_back(d.name);
      left = Difference();
      break;
    }
    const std::size_t added =
        Account(left.oursAlone, [&](const std::string& t) { return d.explains(view, t, true); });
    const std::size_t dropped =
        Account(left.theirsAlone, [&](const std::string& t) { return d.explains(view, t, false); });
    if (view.rule.GetUseCount()) {
      DropPushedOut(left.theirsAlone, ours, added > dropped ? added - dropped : 0);
      DropPushedOut(left.oursAlone, theirs, dropped > added ? dropped - added : 0);
    }
    if (added + dropped > 0) names.push_back(d.name);
  }
  explained = left.Empty();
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
    bool explained = false;
    const auto names = Explain(c.rule, it->second.start, ours, theirs, explained);
    for (const auto& n : names) ++departures[n];
    // RECUR_VERBOSE=1 shows every tolerated difference, for reviewing the list above.
    if (std::getenv("RECUR_VERBOSE") != nullptr) {
      std::printf("%s from %s (%s)\n ours:   %s\n theirs: %s\n", c.rule.c_str(),
                  it->second.start.c_str(), names.empty() ? "" : names[0].c_str(),
                  Join(ours).c_str(), Join(theirs).c_str());
    }
    EXPECT_TRUE(explained) << c.rule << " from " << it->second.start << "\n ours:   "
                                << Join(ours) << "\n theirs: " << Join(theirs);
  }
  // The generator stays in the region of agreement: nearly every rule must agree outright.
  EXPECT_GE(compared, 360);
  EXPECT_GE(agreed * 100, compared * 90) << agreed << " of " << compared << " agree";
  std::printf("%d rules compared, %d agree\n", compared, agreed);
  for (const auto& d : departures) std::printf("departure \"%s\": %d rules\n", d.first.c_str(), d.second);
}

// A departure excuses the instances it moves and nothing else: another difference in the same
// list stays a failure.
TEST(RecurrenceOracle, DeparturesExplainOnlyTheInstancesTheyMove) {
  struct Case {
    const char* rule;
    const char* start;
    const char* ours;
    const char* theirs;
    bool explained;
    const char* names;
  } cases[] = {
      // The start leads: it is explained, and under COUNT so is the instance it pushes out.
      {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13;COUNT=3", "20240101", "20240101,20240913,20241213",
       "20240913,20241213,20250613", true, "start first"},
      {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13;UNTIL=20250101", "20240101",
       "20240101,20240913,20241213", "20240913,20241213", true, "start first"},
      // ... but not a wrong instance after it, nor one pushed out without COUNT.
      {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13;UNTIL=20250101", "20240101",
       "20240101,20240913,20241214", "20240913,20241213", false, "start first"},
      {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13;UNTIL=20250101", "20240101", "20240101,20240913",
       "20240913,20241213", false, "start first"},
      // Week numbers explain the Mondays of our week 20 and of the oracle's week 20 ...
      {"FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO;UNTIL=20260101", "20240513", "20240513,20250512",
       "20240513,20250512", true, ""},
      {"FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO;WKST=SU;UNTIL=20270101", "20240513",
       "20240513,20250512,20260511", "20240513,20250512,20260518", true, "week numbers"},
      // ... not a Monday in neither, nor a missing Monday both numberings hold.
      {"FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO;WKST=SU;UNTIL=20270101", "20240513",
       "20240513,20250512,20260511,20260525", "20240513,20250512,20260518", false,
       "week numbers"},
      {"FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO;WKST=SU;UNTIL=20270101", "20240513", "20240513,20260511",
       "20240513,20250512,20260518", false, "week numbers"},
      {"FREQ=DAILY;BYWEEKNO=53;UNTIL=20210110", "20201226", "20201226,20201227,20201228",
       "20201228,20201229", false, "week numbers"},
      {"FREQ=DAILY;BYWEEKNO=53;UNTIL=20210110", "20201226", "20201226,20201227,20201228,20201229,"
       "20201230,20201231,20210101,20210102,20210103", "20201228,20201229,20201230,20201231,"
       "20210101,20210102,20210103", true, "start first; week numbers"},
      // Day numbers explain instances from 2101 on only.
      {"FREQ=WEEKLY;BYDAY=MO;UNTIL=21010120", "21001227", "21001227,21010102,21010109,21010116",
       "21001227,21010103,21010110,21010117", true, "day numbers after 2100"},
      {"FREQ=WEEKLY;BYDAY=MO;UNTIL=21010120", "21001220", "21001220,21001228,21010102",
       "21001220,21001227,21010103", false, "day numbers after 2100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " ours " + c.ours + " theirs " + c.theirs);
    bool explained = false;
    const auto names = Explain(c.rule, c.start, Split(c.ours, ','), Split(c.theirs, ','), explained);
    EXPECT_EQ(explained, c.explained);
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : "; ") + n;
    if (c.explained) EXPECT_EQ(joined, c.names);
  }
}

// Rules that run into 2101, where the weekdays of this library's day numbers part from the
// calendar's: the differences lie there and that departure explains them.
TEST(RecurrenceOracle, RulesInto2101DifferByTheirDayNumbers) {
  if (!recurtest::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const std::vector<OracleCase> cases = {
      {"w1", "21001220T090000", "FREQ=WEEKLY;BYDAY=MO,TH;COUNT=8", "21020101T000000", "as-is", ""},
      {"m1", "21001105T090000", "FREQ=MONTHLY;BYDAY=1FR;COUNT=5", "21020101T000000", "as-is", ""},
      {"y1", "20990329", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=4", "21040101", "as-is", ""},
      {"d1", "21001229T080000", "FREQ=DAILY;COUNT=6", "21020101T000000", "as-is", ""},
  };
  bool ok = false;
  const auto answers = AskOracle(cases, ok);
  if (!ok && answers.empty()) GTEST_SKIP() << "dateutil is not available";
  int departed = 0;
  for (const OracleCase& c : cases) {
    const auto it = answers.find(c.id);
    ASSERT_NE(it, answers.end()) << c.rule;
    const Texts ours = recurtest::ExpandTexts(c.rule, c.start, c.start, c.end);
    if (ours == it->second.instances) continue;
    bool explained = false;
    const auto names = Explain(c.rule, c.start, ours, it->second.instances, explained);
    EXPECT_TRUE(explained) << c.rule << "\n ours:   " << Join(ours) << "\n theirs: " << Join(it->second.instances);
    EXPECT_NE(std::find(names.begin(), names.end(), "day numbers after 2100"), names.end())
        << c.rule << "\n ours:   " << Join(ours) << "\n theirs: " << Join(it->second.instances);
    ++departed;
  }
  EXPECT_GE(departed, 2);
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
    bool explained = false;
    const auto names = Explain(c.rule, c.start, ours, expected[c.id], explained);
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : "; ") + n;
    std::printf("%s %s departs: %s\n", c.id.c_str(), c.rule.c_str(), joined.c_str());
    EXPECT_TRUE(explained) << c.id << " " << c.rule << " from " << c.start << " ("
                                << c.comment << ")\n ours:   " << Join(ours)
                                << "\n theirs: " << Join(expected[c.id]);
  }
  std::printf("%d peer rules agree with dateutil; %d of them agree with this library\n", used,
              agreed);
  EXPECT_GE(used, 60);
  EXPECT_GE(agreed * 100, used * 60);
}

}  // namespace
