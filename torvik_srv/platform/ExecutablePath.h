#pragma once
// The path of the program file this process runs, as the system knows it: links resolved, whatever name or
// link the program was started through. The framework takes the program's directory from argv[0], which
// names the link when the program is started through one.
//
// Safe to call from any thread.

#include <string>

namespace Torvik {

// Empty when the system cannot tell (no /proc, or the file has been removed since the start).
std::string executablePath();

}  // namespace Torvik
