// Writing a whole file so that readers see either its previous contents or the complete new ones.
//
// The text goes to a temporary file beside the target ("<target>.tmp"), is flushed to disk and checked by
// its size, and only then renamed over the target. A failure at any step leaves the target as it was and
// removes the temporary file.
//
// Thread-safe for distinct targets; two writers of one target at once must be serialised by the caller.
#pragma once

#include <string>

namespace Torvik {

// Replaces the file at `path` with `contents`, as described above.
// Throws Poco::FileException (or a subclass) naming the path and the failing step when it cannot; the target
// is then unchanged.
void writeFileReplacing(const std::string& path, const std::string& contents);

// The name of the temporary file that writeFileReplacing uses for `path`.
std::string replacingTempPath(const std::string& path);

}  // namespace Torvik
