#include <TorvikDB/UserDAO.h>

#include <TorvikDB/DataConstants.h>

namespace Torvik {
namespace DB {

UserDAO::UserDAO() = default;
UserDAO::~UserDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string UserDAO::getCreateTableSql() const {
    return "CREATE TABLE user(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, users_id INTEGER NOT NULL, calendar_id TEXT, calendar_password TEXT, calendar_url TEXT, calendar_auth_type INTEGER NOT NULL DEFAULT 1, version_no INTEGER)";
}

std::string UserDAO::getTableName() const { return TABLE_USER; }

}  // namespace DB
}  // namespace Torvik
