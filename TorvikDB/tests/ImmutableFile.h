// Test support shared by the storage and the service tests: a file that not even the superuser can change
// or remove while the object lives, and a file that this process cannot write while the object lives. The
// tests run as root in CI, where permissions alone stop nothing.
#pragma once

#include <boost/filesystem.hpp>

#include <memory>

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

// Makes a file read-only to this process: by its mode for an ordinary user, by the immutable flag for the
// superuser, whom modes do not bind. ok() is false where neither is possible.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const boost::filesystem::path& file) : file_(file) {
        if (::geteuid() == 0) {
            immutable_.reset(new ImmutableFile(file));
            return;
        }
        namespace fs = boost::filesystem;
        fs::permissions(file_, fs::owner_read | fs::group_read | fs::others_read);
    }
    ~ReadOnlyFile() {
        if (!immutable_) {
            boost::system::error_code ignored;
            namespace fs = boost::filesystem;
            fs::permissions(file_, fs::owner_read | fs::owner_write, ignored);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool ok() const { return !immutable_ || immutable_->ok(); }

private:
    boost::filesystem::path file_;
    std::unique_ptr<ImmutableFile> immutable_;
};

}  // namespace TorvikTest
