#pragma once
// Torvik::Service::UserService: the users register and the per-user databases of one user at a time.
// Thread-safe as far as its callers take `mutex` around every direct use of the data-access members;
// getUsers takes it itself, getCalendarDAO leaves it to the caller.

#include "TorvikDB/AbstractBaseService.h"
#include "TorvikDB/AuthDAO.h"
#include "TorvikDB/CalendarDAO.h"
#include "TorvikDB/CalendarLinkDAO.h"
#include "TorvikDB/HovantasUserDAO.h"
#include "TorvikDB/UserDAO.h"
#include "TorvikDB/UserSettingsDAO.h"
#include "TorvikDB/UsersDAO.h"

namespace Torvik {
namespace Service {

class UserService : public AbstractBaseService {
public:
    UserService();
    ~UserService() override;

    // Every user of the register whose status is 0 or more, under the service's mutex. Opens the users
    // register (creating its directories, file and table when missing). Never null.
    // Storage and file-system errors pass through, with the mutex released.
    DB::UsersListPtr getUsers();

    // calendarDAO reopened on the calendar database of `userId` (creating the user's directory, file and table
    // when missing), closing the previous user's file. Returns the member itself, so the next call reopens
    // a reference kept from this one on another user's file.
    // REQUIRES: the caller holds `mutex` from before this call until its last use of the result.
    DB::CalendarDAO& getCalendarDAO(int userId);

    DB::UsersDAO usersDAO;
    DB::UserDAO userDAO;
    DB::UserSettingsDAO userSettingsDAO;
    DB::AuthDAO authDAO;
    DB::HovantasUserDAO hovantasUserDAO;
    DB::CalendarDAO calendarDAO;
    DB::CalendarLinkDAO calendarLinkDAO;
};

}  // namespace Service
}  // namespace Torvik
