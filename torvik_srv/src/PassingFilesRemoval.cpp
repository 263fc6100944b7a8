#include "PassingFilesRemoval.h"

#include <exception>
#include <vector>

#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/RegularExpression.h>

#include "ServiceConstants.h"
#include "ServiceLogger.h"
#include "ServiceRecord.h"
#include "SurvivalCutoff.h"
#include "TorvikDB/PathKind.h"
#include "TorvikDB/ServiceManager.h"

namespace Torvik {

namespace {

void logError(Poco::Logger& logger, const std::string& text) noexcept
{
    try {
        logger.error(text);
    } catch (...) {
    }
}

}  // namespace

void removeOldDirectoriesIn(Poco::Logger& logger, const std::string& directory, const std::string& pattern,
                            const std::string& dateFormat, const Poco::DateTime& cutoff, const std::string& code,
                            const std::string& recordText, const std::string& traceText)
{
    // The names are read first and handled afterwards, so deleting never disturbs the listing.
    std::vector<std::string> names;
    try {
        for (Poco::DirectoryIterator it(directory), end; it != end; ++it) names.push_back(it.name());
    } catch (const std::exception& e) {
        logError(logger, Poco::format("ERROR READING DIRECTORY [%s] : %s", directory, exceptionText(e)));
        // Entries listed before the failure are still handled.
    }

    const Poco::RegularExpression expression(pattern);
    for (const std::string& name : names) {
        try {
            // The whole name must match: "202401.bak" is not a month directory, whatever its base name is.
            if (!expression.match(name)) continue;
            Poco::DateTime date;
            int zoneDifferential = 0;
            // tryParse refuses 20240230 or 202413 but takes a month or day 00 for the first; only a name that
            // the date gives back unchanged is a real date.
            if (!Poco::DateTimeParser::tryParse(dateFormat, name, date, zoneDifferential)) continue;
            if (Poco::DateTimeFormatter::format(date, dateFormat) != name) continue;
            if (!(date < cutoff)) continue;

            Poco::File entry(directory + "/" + name);
            // A link is never followed: whatever it points at is not ours to delete.
            if (entry.isLink() || !entry.isDirectory()) continue;
            try {
                entry.remove(true);
            } catch (const std::exception& e) {
                logError(logger, Poco::format("ERROR REMOVING DIRECTORY [%s] : %s", name, exceptionText(e)));
                continue;
            }
            // Trace and record only once the directory is really gone.
            if (logger.trace()) logger.trace(traceText + " [" + name + "]");
            try {
                Service::serviceManager.logService.writeLog(SERVICE_LOG_LEVEL, code, recordText + "[" + name + "]",
                                                            SERVICE_LOG_TYPE, 0);
            } catch (const std::exception& e) {
                // The directory is gone; only its record is missing, and the operator must not be told otherwise.
                logError(logger, Poco::format("ERROR RECORDING REMOVAL [%s] : %s", name, exceptionText(e)));
            }
        } catch (const std::exception& e) {
            logError(logger, Poco::format("ERROR REMOVING DIRECTORY [%s] : %s", name, exceptionText(e)));
        }
    }
}

void removePassingFilesAt(Poco::Logger& logger, const Poco::LocalDateTime& localNow, const Poco::DateTime& utcNow,
                          int logSurvivalMonth, int backupSurvivalDay)
{
    try {
        removeOldDirectoriesIn(logger, systemPath(PATH_LOG_DIR), "^[0-9]{6}$", "%Y%m",
                               logSurvivalCutoff(localNow, logSurvivalMonth), serviceLogCode(LOG_CODE_LOG_REMOVED),
                               LOG_MESSAGE_LOG_REMOVED, "Removed Log Directory");
    } catch (const std::exception& e) {
        logError(logger, Poco::format("ERROR READING DIRECTORY [%s] : %s", std::string("log"), exceptionText(e)));
    }
    try {
        removeOldDirectoriesIn(logger, systemPath(PATH_BACKUP_DIR), "^[0-9]{8}$", "%Y%m%d",
                               backupSurvivalCutoff(utcNow, backupSurvivalDay),
                               serviceLogCode(LOG_CODE_BACKUP_REMOVED), LOG_MESSAGE_BACKUP_REMOVED,
                               "Removed Backup Directory");
    } catch (const std::exception& e) {
        logError(logger, Poco::format("ERROR READING DIRECTORY [%s] : %s", std::string("backup"), exceptionText(e)));
    }
}

}  // namespace Torvik
