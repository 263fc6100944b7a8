#include <TorvikDB/UsersDAO.h>

#include <TorvikDB/DataConstants.h>
#include <TorvikDB/SqliteCursor.h>
#include <TorvikDB/SqliteStatement.h>

#include "Int32Range.h"
#include "StorageLogger.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace Torvik {
namespace DB {

UsersDAO::UsersDAO() = default;
UsersDAO::~UsersDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string UsersDAO::getCreateTableSql() const {
    return "CREATE TABLE users (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, trigger INTEGER NOT NULL DEFAULT 0, hv_user_id INTEGER NOT NULL, register_datetime TEXT NOT NULL, update_datetime TEXT NOT NULL, version_no INTEGER DEFAULT 1)";
}

std::string UsersDAO::getTableName() const { return TABLE_USERS; }

namespace {

// Columns by position, as "SELECT *" returns them in the table's order. The id is read whole: another
// program may have stored one beyond 32 bits, and cut to 32 bits it would name another user (4294967297
// reads as 1), whose locks, files and trigger the service would then use. Such a row is left out, and
// said so once per id: the trigger check reads the register every second.
void readUsersRows(sqlitepp::SqliteCursor& cursor, UsersList& list, std::set<int64_t>& reported) {
    while (cursor.next()) {
        const int64_t id = cursor.getInt64(0);
        if (!fitsInt32(id)) {
            if (reported.insert(id).second) {
                Torvik::storageLogger().warning("users: the row with id " + std::to_string(id) +
                                                " is skipped: its id does not fit a 32-bit integer");
            }
            continue;
        }
        std::unique_ptr<Users> users(new Users());
        users->id = static_cast<int32_t>(id);
        users->status = cursor.getInt(1);
        users->trigger = cursor.getInt(2);
        users->hv_user_id = cursor.getInt(3);
        users->register_datetime = cursor.getString(4);
        users->update_datetime = cursor.getString(5);
        users->version_no = cursor.getInt(6);
        list.push_back(users.release());
    }
}

}  // namespace

UsersListPtr UsersDAO::selectUsersByStatus(int status) {
    UsersListPtr list(new UsersList());
    std::unique_ptr<sqlitepp::SqliteStatement> statement = createStatement("SELECT * FROM users WHERE status>=?");
    statement->bindInt(1, status);
    std::unique_ptr<sqlitepp::SqliteCursor> cursor = createCursor(*statement);
    readUsersRows(*cursor, *list, reportedIds);
    return list;
}

UsersListPtr UsersDAO::selectTriggeredUsers() {
    UsersListPtr list(new UsersList());
    std::unique_ptr<sqlitepp::SqliteStatement> statement =
        createStatement("SELECT * FROM users WHERE status=? AND trigger=? ORDER BY update_datetime ASC");
    statement->bindInt(1, USERS_STATUS_SYNC);
    statement->bindInt(2, USERS_TRIGGER_REQUESTED);
    std::unique_ptr<sqlitepp::SqliteCursor> cursor = createCursor(*statement);
    readUsersRows(*cursor, *list, reportedIds);
    return list;
}

void UsersDAO::saveUsers(const Users& users) {
    std::unique_ptr<sqlitepp::SqliteStatement> statement;
    if (users.id <= 0) {
        statement = createStatement(
            "INSERT INTO users(status,hv_user_id,register_datetime,update_datetime) "
            "VALUES(?,?,datetime('now','localtime'),datetime('now','localtime'))");
        statement->bindInt(1, users.status);
        statement->bindInt(2, users.hv_user_id);
    } else {
        // The commented-out parameter is part of the stored text: the groupware id is never overwritten.
        statement = createStatement(
            "UPDATE users SET status=?,trigger=?/*,hv_user_id=?*/,update_datetime=datetime('now','localtime') "
            "WHERE id=?");
        statement->bindInt(1, users.status);
        statement->bindInt(2, users.trigger);
        statement->bindInt(3, users.id);
    }
    stepWithRetry(*statement);
}

}  // namespace DB
}  // namespace Torvik
