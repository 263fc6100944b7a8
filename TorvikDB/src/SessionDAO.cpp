#include <TorvikDB/SessionDAO.h>

#include <TorvikDB/DataConstants.h>

namespace Torvik {
namespace DB {

SessionDAO::SessionDAO() = default;
SessionDAO::~SessionDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string SessionDAO::getCreateTableSql() const {
    return "CREATE TABLE " + getTableName() +
           " (  id INTEGER PRIMARY KEY, users_id INTEGER NOT NULL DEFAULT 0, session_id TEXT NOT NULL, contents TEXT)";
}

std::string SessionDAO::getTableName() const { return TABLE_SESSION; }

}  // namespace DB
}  // namespace Torvik
