// Data access to one user's stored calendar, table "calendar".
//
// Not thread-safe; the user service serialises its callers (see AbstractBaseDAO).
#pragma once

#include <TorvikDB/AbstractBaseDAO.h>
#include <TorvikDB/Calendar.h>

#include <boost/shared_ptr.hpp>

namespace Torvik {
namespace DB {

typedef boost::shared_ptr<Calendar> CalendarPtr;

class CalendarDAO : public AbstractBaseDAO {
public:
    CalendarDAO();
    ~CalendarDAO() override;

    std::string getCreateTableSql() const override;
    std::string getTableName() const override;

    // The user's one calendar row, or a cleared record (id 0, empty data) when there is none; never null.
    // Throws SelectException for a `usersId` below 1 (before touching the file) and when a second row
    // matches.
    CalendarPtr selectByUsersId(int usersId);
};

}  // namespace DB
}  // namespace Torvik
