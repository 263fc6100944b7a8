#include "CalendarBackup.h"

#include <exception>

#include <Poco/DateTimeFormatter.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

#include "BackupCalendarText.h"
#include "ReplacingFileWriter.h"
#include "ServiceConstants.h"
#include "ServiceLogger.h"
#include "ServiceRecord.h"
#include "TorvikDB/Calendar.h"
#include "TorvikDB/CalendarDAO.h"
#include "TorvikDB/PathKind.h"
#include "TorvikDB/ServiceManager.h"
#include "TorvikDB/Users.h"
#include "TorvikDB/clx/basic_mutex.h"

namespace Torvik {

namespace {

void logBackupError(Poco::Logger& logger, int userId, const std::string& text) noexcept
{
    try {
        logger.error(Poco::format("ERROR BACKUP ID %d : %s", userId, text));
    } catch (...) {
    }
}

void backupUser(Poco::Logger& logger, int userId, const std::string& dayDirectoryName)
{
    std::string stored;
    {
        // The calendar object of the user service is reopened for each user: hold its mutex from the open to
        // the end of the read, and not a moment longer (records must not be written under it).
        Service::UserService& users = Service::serviceManager.userService;
        clx::unique_lock guard(users.mutex);
        boost::shared_ptr<DB::Calendar> calendar = users.getCalendarDAO(userId).selectByUsersId(userId);
        if (calendar->id == 0) return;
        stored = calendar->data;
    }
    if (stored.empty()) return;

    const std::string path = filePath(PATH_BACKUP_FILE, dayDirectoryName, Poco::format("%d.ics", userId));
    bool readAsCalendar = false;
    std::string text = backupCalendarText(stored, &readAsCalendar);
    if (readAsCalendar) {
        writeFileReplacing(path, text);
        writeServiceRecord(userId, LOG_CODE_BACKUP_FILE, LOG_MESSAGE_BACKUP_FILE);
    } else {
        // What the library made of it would be an empty or cut calendar, and restoring that would wipe the
        // user's calendar: the stored text is kept whole instead, and said so. The discarded text, which can be
        // as large as the stored one, is freed first.
        std::string().swap(text);
        writeFileReplacing(path, stored);
        logger.warning(Poco::format("WARNING BACKUP ID %d : not a readable calendar, backed up as stored", userId));
        writeServiceRecord(userId, LOG_CODE_BACKUP_FILE_AS_STORED, LOG_MESSAGE_BACKUP_FILE_AS_STORED);
    }
    if (logger.trace()) logger.trace(Poco::format("BACKUP ID %d", userId) + path);
}

}  // namespace

std::string backupDayDirectoryName(const Poco::LocalDateTime& start)
{
    return Poco::DateTimeFormatter::format(start, "%Y%m%d");
}

void backupCalendarsAt(Poco::Logger& logger, const Poco::LocalDateTime& start)
{
    // Every file of one run goes to the directory of the day the run started, also past midnight.
    const std::string dayDirectoryName = backupDayDirectoryName(start);

    logger.trace("START BACKUP");
    writeServiceRecord(0, LOG_CODE_BACKUP_START, LOG_MESSAGE_BACKUP_START);

    auto users = Service::serviceManager.userService.getUsers();
    for (const DB::Users& user : *users) {
        if (user.id == 0) continue;
        try {
            backupUser(logger, user.id, dayDirectoryName);
        } catch (const std::exception& e) {
            logBackupError(logger, user.id, exceptionText(e));
        } catch (...) {
            logBackupError(logger, user.id, "unknown exception");
        }
    }

    writeServiceRecord(0, LOG_CODE_BACKUP_END, LOG_MESSAGE_BACKUP_END);
    logger.trace("END BACKUP");
}

}  // namespace Torvik
