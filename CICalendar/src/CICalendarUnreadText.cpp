/*
 * Keeps the text as read, unless it was read whole, beside what was written of it then; an
 * unchanged write gives the read text back.
 */
#include "CICalendar/CICalendarUnreadText.h"

#include <ostream>
#include <utility>

namespace iCal {

void CICalendarUnreadText::Keep(bool readWhole, const std::string& text, std::string written) {
  if (readWhole) {
    mKept.reset();
  } else {
    mKept = std::make_shared<const Kept>(Kept{text, std::move(written)});
  }
}

void CICalendarUnreadText::WriteKeptOr(std::ostream& os, const std::string& now) const {
  os << (now == mKept->mWritten ? mKept->mText : now);
}

}  // namespace iCal
