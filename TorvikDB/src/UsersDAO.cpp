#include <TorvikDB/UsersDAO.h>

#include <TorvikDB/DataConstants.h>
#include <TorvikDB/SqliteCursor.h>
#include <TorvikDB/SqliteStatement.h>

#include "Int32Range.h"
#include "StorageLogger.h"

#include <Poco/Logger.h>

#include <sqlite3.h>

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

// How a value that is no integer is named in a warning: a text in quotes, cut after 40 bytes, with control
// characters shown as '?', so that a hostile value cannot forge or flood log lines.
std::string shownValue(sqlitepp::SqliteCursor& cursor, int index, int type) {
    switch (type) {
    case SQLITE_NULL:
        return "NULL";
    case SQLITE_BLOB:
        return "<blob>";
    case SQLITE_FLOAT:
        return cursor.getString(index);
    default: {
        const std::string text = cursor.getString(index);
        const std::size_t shown = 40;
        std::string result = "'";
        for (std::size_t i = 0; i < text.size() && i < shown; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            result += (c < 0x20 || c == 0x7f) ? '?' : text[i];
        }
        return result + (text.size() > shown ? "...'" : "'");
    }
    }
}

const char* typeName(int type) {
    switch (type) {
    case SQLITE_FLOAT:
        return "a real number";
    case SQLITE_TEXT:
        return "a text";
    case SQLITE_BLOB:
        return "a blob";
    default:
        return "NULL";
    }
}

// Columns by position, as "SELECT *" returns them in the table's order. The id is read whole: another
// program may have stored one beyond 32 bits, and cut to 32 bits it would name another user (4294967297
// reads as 1), whose locks, files and trigger the service would then use. Likewise an id that is no integer
// value at all, which only a table created without column types can hold: '7x' or 8.9 read as an integer
// would be 7 or 8, and the row's own trigger could never be reset. Such rows are left out, and said so once
// per id: the trigger check reads the register every second.
void readUsersRows(sqlitepp::SqliteCursor& cursor, UsersList& list, std::set<int64_t>& reported,
                   std::set<std::string>& reportedOther) {
    while (cursor.next()) {
        // Asked first: reading the value as an integer may convert it.
        const int type = cursor.getType(0);
        if (type != SQLITE_INTEGER) {
            const std::string shown = shownValue(cursor, 0, type);
            if (reportedOther.insert(std::to_string(type) + shown).second) {
                Torvik::storageLogger().warning("users: the row with id " + shown + " is skipped: its id is " +
                                                typeName(type) + ", not an integer");
            }
            continue;
        }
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
    readUsersRows(*cursor, *list, reportedIds, reportedOtherIds);
    return list;
}

UsersListPtr UsersDAO::selectTriggeredUsers() {
    UsersListPtr list(new UsersList());
    std::unique_ptr<sqlitepp::SqliteStatement> statement =
        createStatement("SELECT * FROM users WHERE status=? AND trigger=? ORDER BY update_datetime ASC");
    statement->bindInt(1, USERS_STATUS_SYNC);
    statement->bindInt(2, USERS_TRIGGER_REQUESTED);
    std::unique_ptr<sqlitepp::SqliteCursor> cursor = createCursor(*statement);
    readUsersRows(*cursor, *list, reportedIds, reportedOtherIds);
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
