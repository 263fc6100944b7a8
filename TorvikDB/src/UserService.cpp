/*
 * Opens the users register and a user's calendar database on member DAOs at every call; only the
 * users read, which returns rows whose status is at least 0, holds the mutex.
 */
#include "TorvikDB/UserService.h"
#include "TorvikDB/PathKind.h"

namespace Torvik {
namespace Service {

UserService::UserService() = default;

UserService::~UserService() = default;

DB::UsersListPtr UserService::getUsers() {
    clx::unique_lock lock(mutex);
    usersDAO.open(systemPath(PATH_USERS_DB));
    return usersDAO.selectUsersByStatus(0);
}

DB::CalendarDAO& UserService::getCalendarDAO(int userId) {
    calendarDAO.open(userPath(PATH_CALENDAR_DB, formatInt("%d", userId)));
    return calendarDAO;
}

}  // namespace Service
}  // namespace Torvik
