// Data access to the table "calendar_link": the links between one user's groupware and outside calendar entries.
//
// Not thread-safe; the storage service that holds the object serialises its callers (see AbstractBaseDAO).
#pragma once

#include <TorvikDB/AbstractBaseDAO.h>

namespace Torvik {
namespace DB {

class CalendarLinkDAO : public AbstractBaseDAO {
public:
    CalendarLinkDAO();
    ~CalendarLinkDAO() override;

    std::string getCreateTableSql() const override;
    std::string getTableName() const override;
};

}  // namespace DB
}  // namespace Torvik
