// Data access to the table "log": the rows of one monthly log database.
//
// Not thread-safe; the storage service that holds the object serialises its callers (see AbstractBaseDAO).
#pragma once

#include <TorvikDB/AbstractBaseDAO.h>

namespace Torvik {
namespace DB {

class LogDAO : public AbstractBaseDAO {
public:
    LogDAO();
    ~LogDAO() override;

    std::string getCreateTableSql() const override;
    std::string getTableName() const override;
};

}  // namespace DB
}  // namespace Torvik
