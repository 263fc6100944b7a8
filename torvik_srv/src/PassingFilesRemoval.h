// The removal job's work: deleting passed month directories of the log tree and passed day directories of
// the backup tree, with a trace line and a log record for each deletion.
//
// The moments are arguments, so a run can be made for any date. Runs on one thread at a time (the timer's);
// the records go through the log service, which serialises its callers.
#pragma once

#include <string>

#include <Poco/DateTime.h>
#include <Poco/LocalDateTime.h>

namespace Poco {
class Logger;
}

namespace Torvik {

// One pass over `directory`. An entry is deleted, with everything in it, when it is a directory (not a
// symbolic link), its whole name matches `pattern`, the name parses with `dateFormat` as an existing date,
// and that date (00:00, no time zone) lies strictly before `cutoff`. After each deletion it traces
// "<traceText> [<name>]" and writes the record "<recordText>[<name>]" with the full log `code` for user 0.
// Never throws for one entry: an entry that cannot be examined or deleted, a record that cannot be written
// (its directory is gone all the same: "ERROR RECORDING REMOVAL [<name>] : <reason>"), and a directory that
// cannot be listed are logged at error priority and the pass goes on (or ends, when there is nothing to list).
void removeOldDirectoriesIn(Poco::Logger& logger, const std::string& directory, const std::string& pattern,
                            const std::string& dateFormat, const Poco::DateTime& cutoff, const std::string& code,
                            const std::string& recordText, const std::string& traceText);

// One run of the job: the log months pass with the cut-off `logSurvivalMonth` calendar months before
// `localNow`, then the backup days pass with the cut-off `backupSurvivalDay` days before `utcNow`.
// A failure to resolve one tree is logged at error priority and the run goes on with the other.
void removePassingFilesAt(Poco::Logger& logger, const Poco::LocalDateTime& localNow, const Poco::DateTime& utcNow,
                          int logSurvivalMonth, int backupSurvivalDay);

}  // namespace Torvik
