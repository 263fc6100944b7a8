#pragma once
// The single-instance lock: an empty file that the running instance holds locked over its whole range
// (Boost.Interprocess file_lock, an fcntl lock here). The lock belongs to the process, so it ends with the
// process however that ends, and a file left behind does not block the next start; it is not inherited by
// child processes.
//
// One object per instance check, used by one thread.

#include <memory>
#include <string>

namespace boost {
namespace interprocess {
class file_lock;
}
}  // namespace boost

namespace Torvik {

class InstanceLock {
public:
    enum class Result {
        Acquired,     // this process holds the lock now
        CannotCreate, // the file cannot be created or opened for writing
        HeldElsewhere // another process holds the lock
    };

    explicit InstanceLock(std::string path);
    ~InstanceLock();  // releases the lock, ignoring an unlock error; the file stays
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates (or empties) the file, opens it for locking and tries to lock it without waiting. Throws
    // boost::interprocess::interprocess_exception when the file cannot be opened for locking or the lock
    // fails for another reason than a holder.
    Result acquire();

private:
    std::string path;
    std::unique_ptr<boost::interprocess::file_lock> lock;
    bool held = false;
};

}  // namespace Torvik
