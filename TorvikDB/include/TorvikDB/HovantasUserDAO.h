// Data access to the table "hovantas_user": one user's groupware account (one file per user).
//
// Not thread-safe; the storage service that holds the object serialises its callers (see AbstractBaseDAO).
#pragma once

#include <TorvikDB/AbstractBaseDAO.h>

namespace Torvik {
namespace DB {

class HovantasUserDAO : public AbstractBaseDAO {
public:
    HovantasUserDAO();
    ~HovantasUserDAO() override;

    std::string getCreateTableSql() const override;
    std::string getTableName() const override;
};

}  // namespace DB
}  // namespace Torvik
