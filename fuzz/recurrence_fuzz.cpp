// Feeds arbitrary bytes to the recurrence rule: the first line is the start's date-time text,
// the rest the rule text. A completely read rule must write a text that reads back to the same
// text; a partly read one must write its text unchanged. Every expansion must end within its
// limits and give instances within the period.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CICalendar/CICalendarPeriod.h"
#include "CICalendar/CICalendarRecurrence.h"
#include "CICalendar/CICalendarRecurrenceSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string startText = newline == std::string::npos ? "20240101T090000" : input.substr(0, newline);
  const std::string ruleText = newline == std::string::npos ? input : input.substr(newline + 1);

  iCal::CICalendarRecurrence rule;
  rule.Parse(ruleText);
  const std::string written = rule.GetText();
  if (!rule.IsParsedCompletely()) {
    if (written != ruleText) std::abort();
  } else {
    iCal::CICalendarRecurrence again;
    again.Parse(written);
    if (!again.IsParsedCompletely() || again.GetText() != written) std::abort();
  }

  iCal::CICalendarRecurrence::ExpansionLimits limits;
  limits.mMaxSteps = 20000;
  limits.mMaxInstances = 2000;
  limits.mMaxCandidatesPerStep = 5000;
  limits.mMaxCandidates = 100000;
  rule.SetExpansionLimits(limits);

  iCal::CICalendarDateTime start;
  start.Parse(startText);
  iCal::CICalendarDateTime from;
  from.Parse("19000101T000000");
  iCal::CICalendarDateTime to;
  to.Parse("21000101T000000");
  const iCal::CICalendarPeriod period(from, to);

  iCal::CICalendarRecurrenceSet set;
  set.GetRules().push_back(rule);
  set.GetExdates().push_back(start);
  iCal::CICalendarRecurrenceSet::DateTimeList out;
  set.Expand(start, period, out);
  if (static_cast<int64_t>(out.size()) > limits.mMaxInstances + 1) std::abort();
  for (const auto& dt : out) {
    if (dt.CompareDateTime(from) < 0 || dt.CompareDateTime(to) >= 0) std::abort();
  }
  return 0;
}
