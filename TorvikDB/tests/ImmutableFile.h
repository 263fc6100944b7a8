// Test support shared by the storage and the service tests: a file that not even the superuser can change
// or remove while the object lives. The tests run as root in CI, where permissions alone stop nothing.
#pragma once

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace TorvikTest {

// Marks a file immutable while it lives, so that not even the superuser can change or remove it. ok() is
// false where the file system or the process's privileges offer no such flag.
class ImmutableFile {
public:
    explicit ImmutableFile(const boost::filesystem::path& path) : path_(path) { ok_ = setFlag(true); }
    ~ImmutableFile() {
        if (ok_) setFlag(false);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool ok() const { return ok_; }

private:
    bool setFlag(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    boost::filesystem::path path_;
    bool ok_ = false;
};

}  // namespace TorvikTest
