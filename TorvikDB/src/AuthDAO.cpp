#include <TorvikDB/AuthDAO.h>

#include <TorvikDB/DataConstants.h>

namespace Torvik {
namespace DB {

AuthDAO::AuthDAO() = default;
AuthDAO::~AuthDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string AuthDAO::getCreateTableSql() const {
    return "CREATE TABLE auth(  id INTEGER PRIMARY KEY, users_id INTEGER NOT NULL, access_token TEXT, expires_in TEXT, refresh_token TEXT, token_type TEXT)";
}

std::string AuthDAO::getTableName() const { return TABLE_AUTH; }

}  // namespace DB
}  // namespace Torvik
