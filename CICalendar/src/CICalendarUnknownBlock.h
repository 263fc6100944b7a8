// What the calendar reader needs for the BEGIN and END lines of other producers: the lines
// matched in any letter case and with blanks or tabs after them, as RFC 5545 names are, and
// the components of kinds the library does not know, held as their text by the component (or
// calendar) they are read in. Internal to the library; not synchronised (one reader, one
// thread).
#ifndef CICALENDAR_CICALENDARUNKNOWNBLOCK_H
#define CICALENDAR_CICALENDARUNKNOWNBLOCK_H

#include <string>
#include <vector>

#include "CICalendar/CICalendarComponentBase.h"

namespace iCal {
namespace unknown {

// Whether a property name is BEGIN or END, in any case.
bool IsBeginOrEndName(const std::string& name);

// The line as the reader matches it against the begin and end lines: a line named BEGIN or
// END in any case, then ":" and a component name (letters, digits, "-") in any case, then
// any blanks or tabs, comes as "BEGIN:NAME" or "END:NAME" in upper case, in `scratch`; any
// other line as it is.
const std::string& MatchedLine(const std::string& line, std::string& scratch);

// One component of an unknown kind being read, with the components nested in it: its lines
// as read, folded again, each "\r\n"-ended; BEGIN and END lines as matched. A line that the
// property reader refuses, or a BEGIN or END line that opens or closes nothing, is dropped,
// so what is held always nests.
class UnknownBlock {
 public:
  bool IsOpen() const { return !mOpen.empty(); }
  // Opens a block when `matched` (a line as MatchedLine gives it) begins a component of a
  // kind that is none of the nine the library knows (VCALENDAR, VEVENT, VTODO, VJOURNAL,
  // VFREEBUSY, VTIMEZONE, VALARM, STANDARD, DAYLIGHT); it will be held by `holder`.
  // False, and nothing changes, for any other line. REQUIRES: no block is open.
  bool Open(const std::string& matched, CICalendarComponentBase& holder);
  // Takes the next line of the open block. The block's end line hands the text to the
  // holder. An end line that closes a component open further out in the block closes the
  // ones inside it as well. False when the line is `holderEnd`, the end line of the
  // holder, and no component in the block has that name: the block is closed (each of its
  // open components given its end line), handed to the holder, and the line is the caller's.
  bool Take(const std::string& line, const std::string& matched, const std::string& holderEnd);

 private:
  void CloseInnermost();

  std::vector<std::string> mOpen;  // the names of the components open in the block, outermost first
  std::string mText;
  CICalendarComponentBase* mHolder = nullptr;
};

}  // namespace unknown
}  // namespace iCal

#endif
