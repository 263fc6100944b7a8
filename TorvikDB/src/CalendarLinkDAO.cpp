#include <TorvikDB/CalendarLinkDAO.h>

#include <TorvikDB/DataConstants.h>

namespace Torvik {
namespace DB {

CalendarLinkDAO::CalendarLinkDAO() = default;
CalendarLinkDAO::~CalendarLinkDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string CalendarLinkDAO::getCreateTableSql() const {
    return "CREATE TABLE calendar_link(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, users_id INTEGER NOT NULL, link_id TEXT NOT NULL, link_type TEXT NOT NULL, pear_id TEXT NOT NULL, pear_type TEXT NOT NULL, update_tz TEXT, start_tz TEXT, end_tz TEXT, version_no INTEGER);";
}

std::string CalendarLinkDAO::getTableName() const { return TABLE_CALENDAR_LINK; }

}  // namespace DB
}  // namespace Torvik
