/*
 * Maps a component kind to its BEGIN and END lines through a fixed table indexed by the kind's
 * numeric value, returning references into static storage that remain valid for the whole program.
 */
#include "CICalendar/CICalendarComponentKind.h"

namespace iCal {

namespace {

struct Lines {
  std::string begin;
  std::string end;
};

// Function-local so that the texts exist before any static-initialisation-time caller.
const Lines& LinesOf(CICalendarComponentKind kind) {
  static const Lines table[] = {
      {"BEGIN:VEVENT", "END:VEVENT"},         {"BEGIN:VTODO", "END:VTODO"},
      {"BEGIN:VJOURNAL", "END:VJOURNAL"},     {"BEGIN:VFREEBUSY", "END:VFREEBUSY"},
      {"BEGIN:VTIMEZONE", "END:VTIMEZONE"},   {"BEGIN:VALARM", "END:VALARM"},
      {"BEGIN:STANDARD", "END:STANDARD"},     {"BEGIN:DAYLIGHT", "END:DAYLIGHT"},
  };
  const int32_t index = static_cast<int32_t>(kind);
  // Any value outside 0 to 7 falls back to entry 0, so a kind numbered 9 yields the VEVENT lines.
  return table[index >= 0 && index < 8 ? index : 0];
}

}  // namespace

const std::string& GetComponentBeginLine(CICalendarComponentKind kind) { return LinesOf(kind).begin; }
const std::string& GetComponentEndLine(CICalendarComponentKind kind) { return LinesOf(kind).end; }

}  // namespace iCal
