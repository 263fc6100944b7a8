// Data access to the table "auth": one user's access tokens for the outside calendar (one file per user).
//
// Not thread-safe; the storage service that holds the object serialises its callers (see AbstractBaseDAO).
#pragma once

#include <TorvikDB/AbstractBaseDAO.h>

namespace Torvik {
namespace DB {

class AuthDAO : public AbstractBaseDAO {
public:
    AuthDAO();
    ~AuthDAO() override;

    std::string getCreateTableSql() const override;
    std::string getTableName() const override;
};

}  // namespace DB
}  // namespace Torvik
