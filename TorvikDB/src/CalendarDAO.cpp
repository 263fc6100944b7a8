#include <TorvikDB/CalendarDAO.h>

#include <TorvikDB/DataConstants.h>
#include <TorvikDB/SelectException.h>
#include <TorvikDB/SqliteCursor.h>
#include <TorvikDB/SqliteStatement.h>

#include "Int32Range.h"
#include "StorageLogger.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Torvik {
namespace DB {

CalendarDAO::CalendarDAO() = default;
CalendarDAO::~CalendarDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string CalendarDAO::getCreateTableSql() const {
    return "CREATE TABLE calendar(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, users_id INTEGER NOT NULL, data TEXT, cache TEXT, register_datetime TEXT, update_datetime TEXT, version_no INTEGER)";
}

std::string CalendarDAO::getTableName() const { return TABLE_CALENDAR; }

CalendarPtr CalendarDAO::selectByUsersId(int usersId) {
    if (usersId < 1) {
        throw SelectException(SELECT_ERROR_INVALID_ARGUMENT);
    }
    std::unique_ptr<sqlitepp::SqliteStatement> statement = createStatement("SELECT * FROM calendar WHERE users_id=?");
    statement->bindInt(1, usersId);
    std::unique_ptr<sqlitepp::SqliteCursor> cursor = createCursor(*statement);
    CalendarPtr calendar(new Calendar());
    while (cursor->next()) {
        if (cursor->getRowCount() > 1) {
            throw SelectException(SELECT_ERROR_TOO_MANY_ROWS);
        }
        // The id tells the caller that a row was found (0: none); cut to 32 bits, 4294967296 would read as
        // "no calendar" and 4294967297 as another row's id. Such a row is left out, the record stays cleared.
        const int64_t id = cursor->getInt64(0);
        if (!fitsInt32(id)) {
            Torvik::storageLogger().warning("calendar: the row with id " + std::to_string(id) + " of user " +
                                            std::to_string(usersId) +
                                            " is skipped: its id does not fit a 32-bit integer");
            continue;
        }
        calendar->id = static_cast<int32_t>(id);
        calendar->status = cursor->getInt(1);
        calendar->users_id = cursor->getInt(2);
        // Every stored byte: the backup keeps what it cannot read as stored, and a text cut at a NUL byte
        // could read as a shorter calendar.
        calendar->data = cursor->getBytes(3);
        calendar->cache = cursor->getString(4);
        calendar->register_datetime = cursor->getString(5);
        calendar->update_datetime = cursor->getString(6);
        calendar->version_no = cursor->getInt(7);
    }
    return calendar;
}

}  // namespace DB
}  // namespace Torvik
