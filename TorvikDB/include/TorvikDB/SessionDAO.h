// Data access to the table "session": the sessions of the companion programs.
//
// Not thread-safe; the storage service that holds the object serialises its callers (see AbstractBaseDAO).
#pragma once

#include <TorvikDB/AbstractBaseDAO.h>

namespace Torvik {
namespace DB {

class SessionDAO : public AbstractBaseDAO {
public:
    SessionDAO();
    ~SessionDAO() override;

    std::string getCreateTableSql() const override;
    std::string getTableName() const override;
};

}  // namespace DB
}  // namespace Torvik
