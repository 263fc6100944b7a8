// Test support: makes a directory impossible to delete for as long as the object lives, also when the tests
// run as root (then through the file system's immutable flag, which root too must respect).
#pragma once

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "TempHome.h"

namespace TorvikTest {

class Undeletable {
public:
    // Puts a file into `directory` and protects it; check ok() (a file system without the flag cannot).
    explicit Undeletable(const boost::filesystem::path& directory) : file_(directory / "protected") {
        writeFile(file_, "keep");
        if (::geteuid() != 0) {
            directory_ = directory;
            boost::filesystem::permissions(directory, boost::filesystem::owner_read | boost::filesystem::owner_exe);
            ok_ = true;
            return;
        }
        ok_ = setImmutable(true);
    }
    ~Undeletable() {
        if (!directory_.empty()) {
            boost::system::error_code ignored;
            boost::filesystem::permissions(directory_, boost::filesystem::owner_all, ignored);
        } else if (ok_) {
            setImmutable(false);
        }
    }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;

    bool ok() const { return ok_; }

private:
    bool setImmutable(bool on) {
        int fd = ::open(file_.string().c_str(), O_RDONLY | O_CLOEXEC);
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

    boost::filesystem::path file_;
    boost::filesystem::path directory_;
    bool ok_ = false;
};

}  // namespace TorvikTest
