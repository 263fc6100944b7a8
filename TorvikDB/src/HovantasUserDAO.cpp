#include <TorvikDB/HovantasUserDAO.h>

#include <TorvikDB/DataConstants.h>

namespace Torvik {
namespace DB {

HovantasUserDAO::HovantasUserDAO() = default;
HovantasUserDAO::~HovantasUserDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string HovantasUserDAO::getCreateTableSql() const {
    return "CREATE TABLE " + getTableName() +
           " (  id INTEGER PRIMARY KEY, users_id INTEGER NOT NULL DEFAULT 0, hv_user_id INTEGER NOT NULL DEFAULT 0, login_id TEXT, password TEXT, name TEXT, mail_address TEXT, rss_id TEXT, stoken TEXT, authority INTEGER)";
}

std::string HovantasUserDAO::getTableName() const { return TABLE_HOVANTAS_USER; }

}  // namespace DB
}  // namespace Torvik
