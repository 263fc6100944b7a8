// Data access to the table "user_settings": one user's settings (one file per user).
//
// Not thread-safe; the storage service that holds the object serialises its callers (see AbstractBaseDAO).
#pragma once

#include <TorvikDB/AbstractBaseDAO.h>

namespace Torvik {
namespace DB {

class UserSettingsDAO : public AbstractBaseDAO {
public:
    UserSettingsDAO();
    ~UserSettingsDAO() override;

    std::string getCreateTableSql() const override;
    std::string getTableName() const override;
};

}  // namespace DB
}  // namespace Torvik
