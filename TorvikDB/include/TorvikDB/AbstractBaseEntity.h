// Common base of the records that travel between the tables and their readers.
//
// A record is a plain value holder with no link back to its database. Not thread-safe; records handed out
// in shared pointers are used by one thread at a time.
#pragma once

namespace Torvik {
namespace DB {

class AbstractBaseEntity {
public:
    virtual ~AbstractBaseEntity() = 0;

protected:
    AbstractBaseEntity() = default;
    AbstractBaseEntity(const AbstractBaseEntity&) = default;
    AbstractBaseEntity& operator=(const AbstractBaseEntity&) = default;
};

}  // namespace DB
}  // namespace Torvik
