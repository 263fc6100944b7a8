// Test support: a temporary directory that is removed with everything in it when the test ends, and small
// file helpers the service tests share.
#pragma once

#include <boost/filesystem.hpp>

#include <fstream>
#include <sstream>
#include <string>

namespace TorvikTest {

// Each object gets a fresh directory under the system temporary directory, the % signs replaced by
// random hex digits. It is removed recursively on destruction, with errors ignored. Copying is
// deleted so that only one object removes it.
class TempDir {
public:
    explicit TempDir(const std::string& label = "torvik-srv") {
        path_ = boost::filesystem::temp_directory_path() /
                boost::filesystem::unique_path(label + "-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(path_);
    }
    ~TempDir() {
        boost::system::error_code ignored;
        // Tests make directories read-only to provoke failures; give the owner rights back first.
        for (boost::filesystem::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end;
             it.increment(ignored)) {
            // Only directories get rights back: deleting an entry needs write and search
            // permission on the directory that holds it.
            if (boost::filesystem::is_directory(it->path(), ignored)) {
                boost::filesystem::permissions(it->path(), boost::filesystem::owner_all | boost::filesystem::add_perms,
                                               ignored);
            }
        }
        // The top directory may have been made read-only as well, so it gets its rights back
        // before remove_all.
        boost::filesystem::permissions(path_, boost::filesystem::owner_all | boost::filesystem::add_perms, ignored);
        boost::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    boost::filesystem::path path_;
};

inline std::string readFile(const boost::filesystem::path& path) {
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(path.string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const boost::filesystem::path& path, const std::string& text) {
    // Truncation replaces any earlier content, and a failed open is silent.
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    out << text;
}

inline void writeExecutable(const boost::filesystem::path& path, const std::string& text) {
    writeFile(path, text);
    // The mode is set outright to 0755 (owner all, group and others read and execute), not added
    // to the bits the file had.
    boost::filesystem::permissions(path, boost::filesystem::owner_all | boost::filesystem::group_read |
                                             boost::filesystem::group_exe | boost::filesystem::others_read |
                                             boost::filesystem::others_exe);
}

}  // namespace TorvikTest
