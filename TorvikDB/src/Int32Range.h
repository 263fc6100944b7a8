// Whether a 64-bit column value can be used where the records hold 32-bit integers.
#pragma once

#include <cstdint>
#include <limits>

namespace Torvik {
namespace DB {

inline bool fitsInt32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}  // namespace DB
}  // namespace Torvik
