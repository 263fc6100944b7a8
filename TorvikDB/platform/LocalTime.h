#pragma once
// The broken-down local time of a moment, safe to call from concurrent threads.

#include <ctime>

namespace Torvik {

// Throws std::runtime_error when the moment cannot be represented.
std::tm localTime(std::time_t moment);

}  // namespace Torvik
