#pragma once
// Torvik::Service::LogService: writes the system's activity records as rows of the monthly log databases,
// one database per user and month (user 0: the system's), each row in a transaction of its own.
// Thread-safe: writeLog serialises its callers with the service's mutex, which covers the choice of database,
// the connection and the transaction. A row that waits out the storage retry policy (a database another
// program holds locked) keeps every other logging thread waiting with it; a bad file fails the row at once.

#include "TorvikDB/AbstractBaseService.h"
#include "TorvikDB/LogDAO.h"

#include <ctime>
#include <functional>
#include <set>
#include <string>

namespace Torvik {
namespace Service {

// The status of every row the service writes.
constexpr int LOG_STATUS_NEW = 10;

class LogService : public AbstractBaseService {
public:
    // The source of the current time; the month of a row is that time's local month.
    using Clock = std::function<std::time_t()>;

    LogService();
    ~LogService() override;

    // Writes one row for `userId` (0: the system; stored as NULL when 0 or less) into the database of the
    // current local month, with the process name of serviceManager. Catches nothing: storage errors
    // (sqlitepp exceptions, after the retry policy where waiting can help), file-system errors of the log tree and
    // std::runtime_error reach the caller, with the mutex released; the next row then chooses its
    // database anew.
    void writeLog(int level, const std::string& code, std::string message, int type, int userId);

    // Replaces the clock (an empty one restores the system clock). For tests.
    void setClock(Clock clock);

    // The data-access object and the user id it was last chosen for (-1: none). For tests.
    // REQUIRES: no other thread writes a row meanwhile.
    DB::LogDAO& getLogDAO() { return logDAO; }
    int getCurrentUserId() const { return currentUserId; }

private:
    // logDAO open on the current month's database of `userId`, with the previous month's database of the
    // same user attached when it is a regular file that has not failed to attach before. Chooses anew
    // whenever the user id or the month differs from the last successful choice.
    // REQUIRES: the caller holds `mutex`.
    DB::LogDAO& selectLogDatabase(int userId);

    DB::LogDAO logDAO;
    int currentUserId = -1;
    // The month text of the last successful choice, so a new month takes effect at its first row.
    std::string currentMonth;
    Clock clock;
    // Previous months' files that failed to attach; they are not tried again.
    std::set<std::string> unattachable;
};

}  // namespace Service
}  // namespace Torvik
