#include <TorvikDB/CalendarDAO.h>

#include <TorvikDB/DataConstants.h>
#include <TorvikDB/SelectException.h>
#include <TorvikDB/SqliteCursor.h>
#include <TorvikDB/SqliteStatement.h>

#include <memory>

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
        calendar->id = cursor->getInt(0);
        calendar->status = cursor->getInt(1);
        calendar->users_id = cursor->getInt(2);
        calendar->data = cursor->getString(3);
        calendar->cache = cursor->getString(4);
        calendar->register_datetime = cursor->getString(5);
        calendar->update_datetime = cursor->getString(6);
        calendar->version_no = cursor->getInt(7);
    }
    return calendar;
}

}  // namespace DB
}  // namespace Torvik
