// The text of one user's backup file, made from the calendar text stored for the user.
//
// The stored text is read with the iCalendar library, the calendar-level properties that are private to the
// synchronisation are dropped, and the calendar is written again: the begin line, the calendar properties,
// the VTIMEZONE, VEVENT, VTODO, VJOURNAL and VFREEBUSY components (time zones that the components use and
// that another calendar read earlier in the process defined are added), the end line; every line ends
// "\r\n". A text that the library refuses part-way, or does not read to its end, is written with what was
// read, and a text without any calendar gives an empty calendar. Any other failure (memory, mostly) throws, and leaves
// nothing behind that a later conversion would see. It is the only place the backup job turns a stored
// calendar into file contents.
//
// Not thread-safe: the iCalendar library keeps process-wide state (its time-zone store) without a lock.
// Call it from one thread at a time; in the service only the backup job, on the timer thread, does.
#pragma once

#include <string>

namespace Torvik {

// The calendar-level property names removed before writing, in the order of removal.
extern const char* const BACKUP_REMOVED_CALENDAR_PROPERTIES[11];

// When `readAsCalendar` is given, it is set to whether the library read the stored text whole as a calendar,
// as iCal::CICalendar::Parse tells it: false for a text without any "BEGIN:VCALENDAR" line, one whose
// calendar-level VERSION or CALSCALE it refused, one with a component or the calendar left without its END
// line, one with anything but blank lines before or after the calendar, and one with a line the library drops
// or holds otherwise than it stands (NUL bytes in a line that is no property among them). Such a text is
// written back as something other than what it says.
std::string backupCalendarText(const std::string& stored, bool* readAsCalendar = nullptr);

}  // namespace Torvik
