#include "SurvivalCutoff.h"

#include <Poco/Timespan.h>

#include <algorithm>

namespace Torvik {

Poco::DateTime logSurvivalCutoff(const Poco::LocalDateTime& localNow, int months) {
    int year = localNow.year();
    int month = localNow.month() - months;
    if (month <= 0) {
        // C++ division truncates toward zero, which is exactly the borrow wanted here:
        // 0 -> December of the year before, -12 -> December two years before, -13 -> November.
        year = year + month / 12 - 1;
        month = month % 12 + 12;
    }
    int day = std::min(localNow.day(), Poco::DateTime::daysOfMonth(year, month));
    return Poco::DateTime(year, month, day);
}

Poco::DateTime backupSurvivalCutoff(const Poco::DateTime& utcNow, int days) {
    return utcNow - Poco::Timespan(days, 0, 0, 0, 0);
}

}  // namespace Torvik
