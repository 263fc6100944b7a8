/*
 * Runs one calendar backup, dated by the task clock's moment in local time.
 */
#include "MainTask.h"

#include <Poco/DateTime.h>
#include <Poco/LocalDateTime.h>

#include "CalendarBackup.h"
#include "ServiceLogger.h"

namespace Torvik {

void MainTask::backupCalendars()
{
    backupCalendarsAt(serviceLogger(), Poco::LocalDateTime(Poco::DateTime(now())));
}

}  // namespace Torvik
