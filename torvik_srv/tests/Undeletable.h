// Test support: makes a directory impossible to delete for as long as the object lives, also when the tests
// run as root (then through the file system's immutable flag, which root too must respect).
#pragma once

#include <boost/filesystem.hpp>

#include <unistd.h>

#include <memory>
#include <string>

#include "TempHome.h"
#include "TorvikDB/tests/ImmutableFile.h"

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
        immutable_ = std::make_unique<ImmutableFile>(file_);
        ok_ = immutable_->ok();
    }
    ~Undeletable() {
        if (!directory_.empty()) {
            boost::system::error_code ignored;
            boost::filesystem::permissions(directory_, boost::filesystem::owner_all, ignored);
        }
    }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;

    bool ok() const { return ok_; }

private:
    boost::filesystem::path file_;
    boost::filesystem::path directory_;
    std::unique_ptr<ImmutableFile> immutable_;  // as root
    bool ok_ = false;
};

}  // namespace TorvikTest
