/*
 * Reads and writes a PERIOD in either the start/end form or the start/duration form. Parse fills
 * the start, the end and the duration whichever form the text uses, and remembers that form so
 * Generate writes it back the same way. GetText renders the period through Generate.
 */
#include "CICalendar/CICalendarPeriod.h"

#include <ostream>

#include "CICalendar/CICalendarTextSink.h"

namespace iCal {

CICalendarPeriod::CICalendarPeriod(const CICalendarDateTime& start, const CICalendarDateTime& end)
    : mStart(start), mEnd(end), mDuration(end.Subtract(start)) {}

void CICalendarPeriod::Parse(const std::string& text) {
  const std::size_t slash = text.find('/');
  // Text without a slash leaves the period unchanged.
  if (slash == std::string::npos) return;
  mStart.Parse(text.substr(0, slash));
  const std::string rest = text.substr(slash + 1);
  // "19970101T180000Z/PT5H" takes the duration branch, and its end is derived from the start.
  if (!rest.empty() && rest[0] == 'P') {
    mDuration.Parse(rest);
    mUseDuration = true;
    mEnd = mStart;
    // The 32-bit length, applied by its sign (the magnitude is what the parts say).
    mEnd.AddSeconds(mDuration.GetTotalSeconds());
  } else {
    mEnd.Parse(rest);
    mUseDuration = false;
    mDuration = mEnd.Subtract(mStart);
  }
}

void CICalendarPeriod::Generate(std::ostream& os) const {
  os << mStart.GetText() << '/';
  if (mUseDuration)
    mDuration.Generate(os);
  else
    os << mEnd.GetText();
}

std::string CICalendarPeriod::GetText() const {
  CICalendarTextStream os;
  Generate(os);
  return os.TakeText();
}

}  // namespace iCal
