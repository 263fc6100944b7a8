#include "MainTask.h"

#include <Poco/LocalDateTime.h>

#include "CalendarBackup.h"
#include "ServiceLogger.h"

namespace Torvik {

void MainTask::backupCalendars()
{
    backupCalendarsAt(serviceLogger(), Poco::LocalDateTime());
}

}  // namespace Torvik
