/*
 * Converts a moment with the reentrant localtime_r, throwing std::runtime_error on failure.
 */
#include "LocalTime.h"

#include <stdexcept>

namespace Torvik {

std::tm localTime(std::time_t moment) {
    std::tm result{};
    if (localtime_r(&moment, &result) == nullptr) throw std::runtime_error("localtime_r");
    return result;
}

}  // namespace Torvik
