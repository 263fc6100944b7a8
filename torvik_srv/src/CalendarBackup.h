// The backup job's work: one .ics file per user with a stored calendar, in the backup day directory named
// after the local date at the start of the run, with the records "backup start.", "backup ics file created."
// per file and "backup end.". A stored text that the iCalendar library cannot read as a calendar (no
// "BEGIN:VCALENDAR" line, a refused VERSION or CALSCALE) is written as it is stored, byte for byte, under the
// same name, with a warning naming the user and the record "backup ics file created as stored (calendar not
// readable)." (code 0206) in place of the created-file record.
//
// The start moment is an argument, so a run can be made for any date. Runs on one thread at a time (the
// timer's): it takes the user service's mutex around each calendar read, and the records go through the log
// service.
#pragma once

#include <string>

#include <Poco/LocalDateTime.h>

namespace Poco {
class Logger;
}

namespace Torvik {

// The name of the backup day directory for a run started at `start`: "%Y%m%d".
std::string backupDayDirectoryName(const Poco::LocalDateTime& start);

// One run of the backup job, started at `start`.
// One user's failure (an unreadable calendar database, two calendar rows, a file that cannot be written, a
// record that cannot be written) is logged at error priority and the run goes on with the next user; every
// file is written whole or not at all (an earlier file of the same day stays when the new one fails), and
// only a file in place gets its record. Throws when the run as a whole cannot go on: the start record or the
// list of users cannot be had, or the end record cannot be written.
void backupCalendarsAt(Poco::Logger& logger, const Poco::LocalDateTime& start);

}  // namespace Torvik
