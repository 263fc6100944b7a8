// What the calendar reader needs for the BEGIN and END lines of other producers: the lines
// matched in any letter case and with blanks or tabs after them, as RFC 5545 names are, and
// the components of kinds the library does not know, held as their text by the component (or
// calendar) they are read in. Internal to the library; not synchronised (one reader, one
// thread).
#ifndef CICALENDAR_CICALENDARUNKNOWNBLOCK_H
#define CICALENDAR_CICALENDARUNKNOWNBLOCK_H

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "CICalendar/CICalendarComponentBase.h"

namespace iCal {
namespace unknown {

// Whether a property name is BEGIN or END, in any case.
bool IsBeginOrEndName(const std::string& name);

// Nothing but blanks and tabs (or nothing): a line the reader passes over.
bool IsBlank(const std::string& line);

// A line that starts with white space: it can only come after an empty line (any other one
// continues the line before it), and other readers join it to the line before the empty one
// or drop it, while the property reader reads it without that white space.
bool StartsWithWhiteSpace(const std::string& line);

// The line as the reader matches it against the begin and end lines: a line named BEGIN or
// END in any case, then ":" and a component name (letters, digits, "-") in any case, then
// any blanks or tabs, comes as "BEGIN:NAME" or "END:NAME" in upper case, in `scratch`; any
// other line as it is.
const std::string& MatchedLine(const std::string& line, std::string& scratch);

// One component of an unknown kind being read, with the components nested in it: its lines
// as read, folded again, each "\r\n"-ended; BEGIN and END lines as matched. A line that the
// property reader refuses, or a BEGIN or END line that opens or closes nothing, is dropped,
// so what is held always nests. A block whose own END line never comes holds no component of
// a known kind. It ends at the first end line that closed nothing, as other readers end it,
// when that line came with no other component open in the block and none of a known kind
// begun; otherwise its begin line is dropped. Either way the lines after that point are read
// again in its holder, where other readers find them.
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
  // ones inside it as well. False when the line is `holderEnd`, the end line of the holder,
  // and no component in the block has that name: the block's own end never came, and the
  // lines that TakeUnread gives are to be read before this one. Each end line is matched in
  // constant time, however many components are open.
  bool Take(const std::string& line, const std::string& matched, const std::string& holderEnd);
  // Closes the block whose own end line never came, handing its holder the part before the
  // end line that other readers end it at, if any, and puts in front of `pending` the lines
  // read into it after that part, as read, without the begin lines of the components still
  // open in it. REQUIRES: a block is open.
  void TakeUnread(std::deque<std::string>& pending);
  // Whether any block read so far was held otherwise than its lines stand: a line dropped,
  // components closed by an end line further out, or a block whose own end line never came.
  // (A line that starts with white space is the reader's to tell, wherever it stands.)
  bool HeldOtherwise() const { return mHeldOtherwise; }

 private:
  void CloseInnermost();
  void Clear();

  struct OpenComponent {
    std::string name;
    std::size_t beginLine;  // index in mLines
  };
  std::vector<OpenComponent> mOpen;  // the components open in the block, outermost first
  // For each name, the indices in mOpen of the components of that name, innermost last.
  std::unordered_map<std::string, std::vector<std::size_t>> mOpenByName;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::string> mLines;  // every line taken, as read, for TakeUnread
  bool mKnownBegun = false;         // a component of a known kind began in the block
  // The first end line that closed nothing while the block's own component alone was open
  // and no known kind had begun (its index in mLines, or kNone), and the length of mText then.
  std::size_t mStrayEnd = kNone;
  std::size_t mTextAtStrayEnd = 0;
  std::string mText;
  CICalendarComponentBase* mHolder = nullptr;
  bool mHeldOtherwise = false;  // across blocks: Clear leaves it
};

}  // namespace unknown
}  // namespace iCal

#endif
