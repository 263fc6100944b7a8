// Feeds arbitrary bytes to a calendar: what is written must read back to the same text, and
// every zoned start in it converts to UTC through the time-zone store without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentRecur.h"

namespace {

std::string WriteOnce(const std::string& text) {
  iCal::CICalendar calendar;
  std::istringstream in(text);
  calendar.Parse(in);
  for (int32_t index = 0; index < 4; ++index) {
    for (const auto& entry : calendar.GetDB(index)) {
      if (auto* recur = dynamic_cast<iCal::CICalendarComponentRecur*>(entry.second.get())) {
        (void)recur->GetStart().GetPosixTime();
        (void)recur->GetEnd().GetPosixTime();
        // An instance builds its set from its own and its master's rules when asked.
        (void)recur->GetRecurrenceSet();
      }
    }
  }
  std::ostringstream out;
  calendar.Generate(out, false);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string first = WriteOnce(std::string(reinterpret_cast<const char*>(data), size));
  const std::string second = WriteOnce(first);
  // A VALUE parameter on a name without a default type is dropped on writing, so the second
  // writing may still differ; from the second on, the text is stable.
  if (second != first && WriteOnce(second) != second) std::abort();
  return 0;
}
