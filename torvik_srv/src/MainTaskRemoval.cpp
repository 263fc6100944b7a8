/*
 * Hands the removal job and its one-directory pass to the functions that do the work, adding the
 * service logger and, for the job, the task clock's moment and the survival settings.
 */
#include "MainTask.h"

#include <Poco/DateTime.h>
#include <Poco/LocalDateTime.h>

#include "PassingFilesRemoval.h"
#include "ServiceLogger.h"

namespace Torvik {

void MainTask::removePassingFiles()
{
    // Both moments are taken once, so the two passes judge by the same instant.
    const Poco::DateTime utcNow(now());
    const Poco::LocalDateTime localNow(utcNow);
    // The log months are judged by local time, the backup days by UTC.
    removePassingFilesAt(serviceLogger(), localNow, utcNow, settings.logSurvivalMonth, settings.backupSurvivalDay);
}

void MainTask::removeOldDirectories(const std::string& directory, const std::string& pattern,
                                    const std::string& dateFormat, const Poco::DateTime& cutoff,
                                    const std::string& code, const std::string& recordText,
                                    const std::string& traceText)
{
    removeOldDirectoriesIn(serviceLogger(), directory, pattern, dateFormat, cutoff, code, recordText, traceText);
}

}  // namespace Torvik
