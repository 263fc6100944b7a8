#include <TorvikDB/SystemDAO.h>

#include <TorvikDB/DataConstants.h>

namespace Torvik {
namespace DB {

SystemDAO::SystemDAO() = default;
SystemDAO::~SystemDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string SystemDAO::getCreateTableSql() const {
    return "CREATE TABLE system(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 1, code TEXT UNIQUE, value TEXT, version_no INTEGER);";
}

std::string SystemDAO::getTableName() const { return TABLE_SYSTEM; }

}  // namespace DB
}  // namespace Torvik
