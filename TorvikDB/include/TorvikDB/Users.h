// One row of the users register (table "users").
//
// Fields follow the table's column order. A new record holds zeros and empty strings, not the table's
// defaults. Not thread-safe.
#pragma once

#include <TorvikDB/AbstractBaseEntity.h>

#include <cstdint>
#include <string>

namespace Torvik {
namespace DB {

// Values of the users register that the service relies on; other programs write them, the service only
// resets the trigger.
// `status`: a user to synchronise (the trigger check takes exactly this value, the interval check this or more).
constexpr int32_t USERS_STATUS_SYNC = 20;
// `trigger`: a synchronisation is asked for at the next trigger check.
constexpr int32_t USERS_TRIGGER_REQUESTED = 10;
// `trigger`: written by the trigger check once it has queued the user.
constexpr int32_t USERS_TRIGGER_NONE = 0;

class Users : public AbstractBaseEntity {
public:
    Users();
    ~Users() override;

    // Every integer to 0, every text to empty.
    void clear();

    int32_t id;
    int32_t status;
    int32_t trigger;
    int32_t hv_user_id;
    std::string register_datetime;
    std::string update_datetime;
    int32_t version_no;
};

}  // namespace DB
}  // namespace Torvik
