// One row of the system settings (table "system").
//
// Unlike the other records it has no common base. Fields follow the table's column order. A new record
// holds zeros and empty strings. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace Torvik {
namespace DB {

class System {
public:
    System();
    virtual ~System();

    // Every integer to 0, every text to empty.
    void clear();

    int32_t id;
    int32_t status;
    std::string code;
    std::string value;
    int32_t version_no;
};

}  // namespace DB
}  // namespace Torvik
