#include "InstanceLock.h"

#include <cstdio>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/file_lock.hpp>

namespace Torvik {

InstanceLock::InstanceLock(std::string path) : path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    if (held) {
        try {
            lock->unlock();
        } catch (const boost::interprocess::interprocess_exception&) {
            // Closing the file below ends the lock anyway.
        }
    }
}

InstanceLock::Result InstanceLock::acquire()
{
    // Opening for writing creates the file, or empties it; it always stays empty.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return Result::CannotCreate;
    }
    std::fclose(file);

    lock = std::make_unique<boost::interprocess::file_lock>(path.c_str());
    // try_lock covers the whole file (offset 0, length 0 means to the end and beyond).
    if (!lock->try_lock()) {
        return Result::HeldElsewhere;
    }
    held = true;
    return Result::Acquired;
}

}  // namespace Torvik
