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
// as iCal::CICalendar::Parse tells it; the backup job keeps a text not read whole as it is stored. It is not:
// - a text without any "BEGIN:VCALENDAR" line, or one whose calendar-level VERSION or CALSCALE the library
//   refused;
// - one with a component or the calendar left without its END line, or with anything but blank lines before
//   or after the calendar (a second calendar, appended text);
// - one with a line the library drops: a line that is no property, a stray BEGIN or END line, a NUL byte in a
//   line that is no property;
// - one with a component the library begins and does not file where it stood: a second component of one kind
//   with the same UID and RECURRENCE-ID text (also an instance whose recurrence-id is in another letter case,
//   which collides with its master), a VALARM inside a VJOURNAL or a VTIMEZONE, a STANDARD or DAYLIGHT inside
//   a VEVENT or VTODO, a VTIMEZONE without an upper-case TZID line or of a TZID already defined;
// - one with a line that continues the line before it on a vertical tab, a form feed or a carriage return (a
//   text with LF CR line ends among them): other readers take it for a line of its own;
// - one with a line the library writes back so that other readers (which compare names in any letter case)
//   read it otherwise: a line starting with white space after an empty one, a property named in another
//   letter case than the library's (written as TEXT: "rrule:FREQ=WEEKLY;COUNT=10" with its ";" escaped), an
//   escaped comma in a CATEGORIES or RESOURCES item, blanks before an unquoted parameter value, a value
//   ending in a carriage return (a line ending CR CR LF), a VALUE word the library does not know, and any
//   other line whose parameters or value the library would change. A line written in the library's own form
//   of the same value (a duration, a UTC offset or a rule spelt otherwise, a date given its VALUE word, TEXT
//   escaped otherwise) is still read whole.
// A text read whole is written back as what it says; any other would be written as something else.
std::string backupCalendarText(const std::string& stored, bool* readAsCalendar = nullptr);

}  // namespace Torvik
