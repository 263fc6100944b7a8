// Instances per second expanding representative rules over ten years: our expansion and
// libical's icalrecur_iterator on the same rules and starts, in one run. Each iteration
// expands afresh (ours from a rule copy with an empty instance cache, libical from a new
// iterator); both parse their rule once, outside the loop.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstdint>
#include <string>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarPeriod.h"
#include "CICalendar/CICalendarRecurrence.h"

namespace {

struct RuleGroup {
  const char* rule;
  const char* start;  // a start that matches the rule
};

// Daily; weekly with BYDAY; monthly with BYDAY and BYSETPOS; yearly with BYMONTH and BYDAY.
const RuleGroup kGroups[] = {
    {"FREQ=DAILY", "20240101T090000"},
    {"FREQ=WEEKLY;BYDAY=MO,WE,FR", "20240101T090000"},
    {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "20240131T090000"},
    {"FREQ=YEARLY;BYMONTH=3,10;BYDAY=-1SU", "20240331T090000"},
};
const char* const kEnd = "20340101T090000";  // ten years on

iCal::CICalendarDateTime DateTime(const char* text) {
  iCal::CICalendarDateTime dt;
  dt.Parse(text);
  return dt;
}

void Ours(benchmark::State& state) {
  const RuleGroup& group = kGroups[state.range(0)];
  iCal::CICalendarRecurrence prototype;
  prototype.Parse(group.rule);
  const iCal::CICalendarDateTime start = DateTime(group.start);
  const iCal::CICalendarPeriod period(start, DateTime(kEnd));
  iCal::CICalendarRecurrence::DateTimeList out;
  int64_t instances = 0;
  for (auto _ : state) {
    iCal::CICalendarRecurrence rule(prototype);
    out.clear();
    rule.Expand(start, period, out);
    instances += static_cast<int64_t>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(instances);
  state.counters["instances"] = static_cast<double>(out.size());
  state.SetLabel(group.rule);
}

void Libical(benchmark::State& state) {
  const RuleGroup& group = kGroups[state.range(0)];
  const struct icalrecurrencetype recur = icalrecurrencetype_from_string(group.rule);
  const struct icaltimetype start = icaltime_from_string(group.start);
  const struct icaltimetype end = icaltime_from_string(kEnd);
  int64_t instances = 0;
  int64_t last = 0;
  for (auto _ : state) {
    icalrecur_iterator* it = icalrecur_iterator_new(recur, start);
    int64_t n = 0;
    for (struct icaltimetype next = icalrecur_iterator_next(it); !icaltime_is_null_time(next);
         next = icalrecur_iterator_next(it)) {
      if (icaltime_compare(next, end) >= 0) break;
      ++n;
    }
    icalrecur_iterator_free(it);
    instances += n;
    last = n;
  }
  state.SetItemsProcessed(instances);
  state.counters["instances"] = static_cast<double>(last);
  state.SetLabel(group.rule);
}

BENCHMARK(Ours)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(Libical)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
