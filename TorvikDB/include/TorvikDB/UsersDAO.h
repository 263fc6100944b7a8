// Data access to the users register, table "users": the lists of users to synchronise and the trigger reset.
//
// Not thread-safe; the user service serialises its callers (see AbstractBaseDAO).
#pragma once

#include <TorvikDB/AbstractBaseDAO.h>
#include <TorvikDB/Users.h>

#include <boost/ptr_container/ptr_vector.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <set>
#include <string>

namespace Torvik {
namespace DB {

typedef boost::ptr_vector<Users> UsersList;
typedef boost::shared_ptr<UsersList> UsersListPtr;

class UsersDAO : public AbstractBaseDAO {
public:
    UsersDAO();
    ~UsersDAO() override;

    std::string getCreateTableSql() const override;
    std::string getTableName() const override;

    // Both selects leave out a row whose id does not fit 32 bits or is no integer value (a real number, a
    // text, a blob or NULL, which a table without column types can hold), with a warning the first time
    // they meet it.

    // Every row whose status is at least `status`, in SQLite's order. Never null; empty when none.
    UsersListPtr selectUsersByStatus(int status);

    // The rows asking for a synchronisation (status 20, trigger 10), oldest update first. Never null.
    UsersListPtr selectTriggeredUsers();

    // Inserts `users` when its id is 0 or less, else updates status, trigger and update time of the row
    // with that id (hv_user_id stays as stored). The record is not changed: an inserted row's new id is
    // not read back. Opens no transaction: the caller encloses the save in one.
    void saveUsers(const Users& users);

private:
    // The ids beyond 32 bits already reported.
    std::set<int64_t> reportedIds;
    // The ids that are no integer values already reported, each by its type and its text as shown.
    std::set<std::string> reportedOtherIds;
};

}  // namespace DB
}  // namespace Torvik
