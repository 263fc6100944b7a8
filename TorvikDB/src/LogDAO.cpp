#include <TorvikDB/LogDAO.h>

#include <TorvikDB/DataConstants.h>

namespace Torvik {
namespace DB {

LogDAO::LogDAO() = default;
LogDAO::~LogDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string LogDAO::getCreateTableSql() const {
    return "CREATE TABLE log (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, user_id INTEGER, type INTEGER DEFAULT 0, level INTEGER DEFAULT 0, code TEXT, message TEXT, register_datetime TEXT NOT NULL, update_datetime TEXT NOT NULL, process TEXT, line INTEGER, file TEXT, function TEXT, version_no INTEGER DEFAULT 1)";
}

std::string LogDAO::getTableName() const { return TABLE_LOG; }

}  // namespace DB
}  // namespace Torvik
