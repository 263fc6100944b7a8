// The text of one user's backup file, made from the calendar text stored for the user.
//
// Today the stored text is kept as it stands; the calendar library will take over this step (reading the
// calendar, dropping the calendar-level properties that are private to the synchronisation, writing it out
// again). It is the only place the backup job turns a stored calendar into file contents.
//
// Thread-safe: a pure function of its argument.
#pragma once

#include <string>

namespace Torvik {

std::string backupCalendarText(const std::string& stored);

}  // namespace Torvik
