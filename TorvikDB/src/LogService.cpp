#include "TorvikDB/LogService.h"
#include "TorvikDB/Log.h"
#include "TorvikDB/PathKind.h"
#include "TorvikDB/ServiceManager.h"
#include "TorvikDB/SqliteException.h"
#include "LocalTime.h"
#include "StorageLogger.h"

#include <Poco/Logger.h>
#include <boost/filesystem/exception.hpp>

#include <stdexcept>

namespace Torvik {
namespace Service {

namespace {

std::string formatMonth(const std::tm& time) {
    char buffer[1024];
    if (std::strftime(buffer, sizeof buffer, LOG_MONTH_FORMAT.c_str(), &time) == 0)
        throw std::runtime_error("temporary buffer is overflow");
    return buffer;
}

// The calendar month before `time`'s month, whatever the day of the month.
std::tm previousMonth(const std::tm& time) {
    std::tm previous{};
    previous.tm_year = time.tm_mon == 0 ? time.tm_year - 1 : time.tm_year;
    previous.tm_mon = time.tm_mon == 0 ? 11 : time.tm_mon - 1;
    previous.tm_mday = 1;
    return previous;
}

// Resolving the path creates the month directory when it is missing.
std::string monthDatabasePath(int userId, const std::string& month) {
    if (userId == 0) return userPath(PATH_SYSTEM_LOG_DB, month);
    return filePath(PATH_USER_LOG_DB, month, formatInt("%d", userId));
}

}  // namespace

LogService::LogService() = default;

LogService::~LogService() = default;

void LogService::setClock(Clock clock) {
    clx::unique_lock lock(mutex);
    this->clock = std::move(clock);
}

void LogService::writeLog(int level, const std::string& code, std::string message, int type, int userId) {
    clx::unique_lock lock(mutex);
    DB::Log row;
    row.status = LOG_STATUS_NEW;
    row.user_id = userId;
    row.type = type;
    row.level = level;
    row.code = code;
    row.message = std::move(message);
    row.process = serviceManager.processName;

    DB::LogDAO& dao = selectLogDatabase(userId);
    // A failing bind of the insert lies outside the data-access object's own rollback; without the guard
    // the transaction would stay open on the connection until the next row.
    DB::TransactionGuard transaction(dao);
    dao.insertLog(row);
    transaction.commit();
}

DB::LogDAO& LogService::selectLogDatabase(int userId) {
    const std::tm now = localTime(clock ? clock() : std::time(nullptr));
    const std::string month = formatMonth(now);
    // A database that refused a row as read-only is chosen anew, so that it is opened again with its attachment.
    if (userId == currentUserId && month == currentMonth && !logDAO.isReopenPending()) return logDAO;

    // Forget the last choice first: should anything below fail, the next row must choose again rather than
    // trust a connection that may already be open on another user's file. The month goes too, so that not
    // even a row for user id -1 can match the forgotten choice.
    currentUserId = -1;
    currentMonth.clear();
    logDAO.open(monthDatabasePath(userId, month));

    const std::string previousPath = monthDatabasePath(userId, formatMonth(previousMonth(now)));
    if (unattachable.count(previousPath) == 0) {
        bool failed = false;
        std::string reason;
        try {
            logDAO.attachDatabase(previousPath);
        } catch (const sqlitepp::SqliteException& error) {
            failed = true;
            reason = error.what();
        } catch (const boost::filesystem::filesystem_error& error) {
            // A file whose status cannot be read (a link loop, say) is no regular file we could use either.
            failed = true;
            reason = error.what();
        }
        if (failed) {
            // The attachment only offers last month's rows to queries on the connection: the row itself is
            // written without it, and the file is not tried again, since every try waits out the retry policy
            // with the mutex held, and rows that alternate between users choose this database again and again.
            unattachable.insert(previousPath);
            storageLogger().error("LogService: cannot attach " + previousPath + ": " + reason);
        }
    }

    currentMonth = month;
    currentUserId = userId;
    return logDAO;
}

}  // namespace Service
}  // namespace Torvik
