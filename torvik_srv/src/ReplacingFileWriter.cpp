#include "ReplacingFileWriter.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Torvik {

namespace {

[[noreturn]] void fail(const std::string& step, const std::string& path, int error) {
    char buffer[256];
    std::string reason = strerror_r(error, buffer, sizeof buffer);
    throw Poco::FileException(step, path + ": " + reason, error);
}

// Owns the descriptor of the temporary file and removes the file unless the rename has taken it over.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {
        // Whatever lies at the temporary name (the remainder of a run that was killed, or a link) is replaced,
        // never written through: a link there must not carry the text into a file elsewhere.
        ::unlink(path_.c_str());
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) fail("Cannot create temporary file", path_, errno);
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void write(const std::string& contents) {
        const char* data = contents.data();
        size_t left = contents.size();
        while (left > 0) {
            ssize_t written = ::write(fd_, data, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                fail("Cannot write temporary file", path_, errno);
            }
            data += written;
            left -= static_cast<size_t>(written);
        }
    }

    // Makes the contents durable, closes the file and checks that all of it is there.
    void finish(size_t expectedSize) {
        if (::fsync(fd_) != 0) fail("Cannot flush temporary file", path_, errno);
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("Cannot close temporary file", path_, errno);
        struct stat info;
        if (::stat(path_.c_str(), &info) != 0) fail("Cannot check temporary file", path_, errno);
        if (static_cast<size_t>(info.st_size) != expectedSize) fail("Temporary file is incomplete", path_, EIO);
    }

    void renameTo(const std::string& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) fail("Cannot replace file", target, errno);
        committed_ = true;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace

std::string replacingTempPath(const std::string& path) { return path + ".tmp"; }

void writeFileReplacing(const std::string& path, const std::string& contents) {
    TempFile temp(replacingTempPath(path));
    temp.write(contents);
    temp.finish(contents.size());
    temp.renameTo(path);
}

}  // namespace Torvik
