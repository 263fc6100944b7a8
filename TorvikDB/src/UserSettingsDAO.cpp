#include <TorvikDB/UserSettingsDAO.h>

#include <TorvikDB/DataConstants.h>

namespace Torvik {
namespace DB {

UserSettingsDAO::UserSettingsDAO() = default;
UserSettingsDAO::~UserSettingsDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string UserSettingsDAO::getCreateTableSql() const {
    return "CREATE TABLE user_settings(  id INTEGER PRIMARY KEY, users_id INTEGER NOT NULL, setting TEXT)";
}

std::string UserSettingsDAO::getTableName() const { return TABLE_USER_SETTINGS; }

}  // namespace DB
}  // namespace Torvik
