#include "MainTask.h"

namespace Torvik {

void MainTask::backupCalendars()
{
}

}  // namespace Torvik
