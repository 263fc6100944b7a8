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
