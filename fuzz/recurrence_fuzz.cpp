// Feeds arbitrary bytes to the recurrence rule: the first line is the start's date-time text,
// the rest the rule text. A completely read rule must write a text that reads back to the same
// text; a partly read one must write its text unchanged. Every expansion must end within its
// limits and give instances within the period, and an expansion asked for later and later
// ends must keep what one expansion up to the last end keeps, where no limit ends either.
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

  // In stages and at once, from the same copy of the rule.
  iCal::CICalendarRecurrence staged = rule;
  iCal::CICalendarRecurrence once = rule;

  iCal::CICalendarRecurrenceSet set;
  set.GetRules().push_back(rule);
  set.GetExdates().push_back(start);
  iCal::CICalendarRecurrenceSet::DateTimeList out;
  set.Expand(start, period, out);
  if (static_cast<int64_t>(out.size()) > limits.mMaxInstances + 1) std::abort();
  for (const auto& dt : out) {
    if (dt.CompareDateTime(from) < 0 || dt.CompareDateTime(to) >= 0) std::abort();
  }

  iCal::CICalendarRecurrenceSet::DateTimeList ignored;
  for (const char* endText : {"19700101T000000", "20240615T123000", "20250101T000000", "21000101T000000"}) {
    iCal::CICalendarDateTime end;
    end.Parse(endText);
    staged.Expand(start, iCal::CICalendarPeriod(from, end), ignored);
  }
  once.Expand(start, period, ignored);
  // A step keeps only the candidates that can still be instances, so whether a candidate
  // limit is reached depends on the end asked for: a limit reached on either side ends the
  // comparison.
  if (staged.WasCapped() || once.WasCapped()) return 0;
  const auto& a = staged.GetCachedInstances();
  const auto& b = once.GetCachedInstances();
  if (a.size() != b.size() || staged.IsCacheComplete() != once.IsCacheComplete()) std::abort();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].GetText() != b[i].GetText()) std::abort();
  }
  return 0;
}
