#pragma once
// The single-instance lock: an empty file that the running instance holds locked over its whole range with an
// fcntl write lock, the lock Boost.Interprocess's file_lock takes on this platform. The file is opened once,
// without following a symbolic link and without emptying it, and the lock is taken on that descriptor, so a
// link placed at the name can neither be written through nor swapped in between. The lock belongs to the
// process, so it ends with the process however that ends, and a file left behind does not block the next
// start; it is not inherited by child processes, nor is the descriptor.
//
// One object per instance check, used by one thread.

#include <string>

namespace Torvik {

class InstanceLock {
public:
    enum class Result {
        Acquired,     // this process holds the lock now
        CannotCreate, // the file cannot be created or opened for writing, or the name is a link or no file
        HeldElsewhere // another process holds the lock
    };

    explicit InstanceLock(std::string path);
    ~InstanceLock();  // releases the lock, ignoring an unlock error, and closes the file; the file stays
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Opens (creating when missing) the file and tries to lock it without waiting. Throws std::system_error
    // when the lock fails for another reason than a holder.
    Result acquire();

private:
    std::string path;
    int descriptor = -1;
    bool held = false;
};

}  // namespace Torvik
