#include "CICalendar/CICalendarUnreadText.h"

#include <ostream>
#include <utility>

namespace iCal {

void CICalendarUnreadText::Keep(bool readWhole, const std::string& text, std::string written) {
  mKept = !readWhole;
  mText = mKept ? text : std::string();
  mWritten = mKept ? std::move(written) : std::string();
}

void CICalendarUnreadText::WriteKeptOr(std::ostream& os, const std::string& now) const {
  os << (now == mWritten ? mText : now);
}

}  // namespace iCal
