// One row of a log database (table "log").
//
// Fields follow the table's column order. A new record holds zeros and empty strings, not the table's
// defaults. Not thread-safe.
#pragma once

#include <TorvikDB/AbstractBaseEntity.h>

#include <cstdint>
#include <string>

namespace Torvik {
namespace DB {

class Log : public AbstractBaseEntity {
public:
    Log();
    ~Log() override;

    // Every integer to 0, every text to empty.
    void clear();

    int32_t id;
    int32_t status;
    int32_t user_id;
    int32_t type;
    int32_t level;
    std::string code;
    std::string message;
    std::string register_datetime;
    std::string update_datetime;
    std::string process;
    int32_t line;
    std::string file;
    std::string function;
    int32_t version_no;
};

}  // namespace DB
}  // namespace Torvik
