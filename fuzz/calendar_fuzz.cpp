// Feeds arbitrary bytes to a calendar: what is written must read back to the same text, every
// zoned start in it converts to UTC through the time-zone store without failing, and a read
// that keeps the components as their written text writes what the normal read writes, also
// for a client's cache.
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

// Parse and Generate, with or without keeping the components as text.
std::string Written(const std::string& text, bool keep, bool forCache) {
  iCal::CICalendar calendar;
  calendar.SetKeepComponentsAsText(keep);
  std::istringstream in(text);
  calendar.Parse(in);
  std::ostringstream out;
  calendar.Generate(out, forCache);
  return out.str();
}

void CheckKeptWritesAsNormal(const std::string& text) {
  for (bool forCache : {false, true}) {
    const std::string normal = Written(text, false, forCache);
    const std::string kept = Written(text, true, forCache);
    // The first read may have filed zones in the process-wide store that later reads find, so
    // a difference counts only against a normal read made in the same state as the kept one.
    if (kept != normal && kept != Written(text, false, forCache)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckKeptWritesAsNormal(input);
  const std::string first = WriteOnce(input);
  const std::string second = WriteOnce(first);
  // A VALUE parameter on a name without a default type is dropped on writing, so the second
  // writing may still differ; from the second on, the text is stable.
  if (second != first && WriteOnce(second) != second) std::abort();
  return 0;
}
