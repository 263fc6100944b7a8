#include "BackupCalendarText.h"

namespace Torvik {

std::string backupCalendarText(const std::string& stored)
{
    return stored;
}

}  // namespace Torvik
