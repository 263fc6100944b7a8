#include "ExecutablePath.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Torvik {

std::string executablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // A full buffer may hold a cut path.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
    std::string path(buffer, static_cast<size_t>(length));
    // A program file removed or replaced since the start shows as "<path> (deleted)"; that path no longer
    // names this program.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
    return path;
}

}  // namespace Torvik
