#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Torvik {

namespace {

// The whole file, however long it grows: a length of 0 reaches past any end.
struct flock wholeFile(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

}  // namespace

InstanceLock::InstanceLock(std::string path) : path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    if (descriptor < 0) return;
    if (held) {
        struct flock range = wholeFile(F_UNLCK);
        // An unlock error is ignored: closing the file below ends the lock anyway.
        (void)::fcntl(descriptor, F_SETLK, &range);
    }
    ::close(descriptor);
}

InstanceLock::Result InstanceLock::acquire()
{
    // Never truncated: the file stays empty anyway, and an emptying open would empty whatever a link there
    // points to. O_NOFOLLOW makes a link at the name fail the open.
    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return Result::CannotCreate;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return Result::CannotCreate;
    }

    struct flock range = wholeFile(F_WRLCK);
    if (::fcntl(descriptor, F_SETLK, &range) != 0) {
        if (errno == EACCES || errno == EAGAIN) {
            return Result::HeldElsewhere;
        }
        throw std::system_error(errno, std::generic_category(), "cannot lock " + path);
    }
    held = true;
    return Result::Acquired;
}

}  // namespace Torvik
