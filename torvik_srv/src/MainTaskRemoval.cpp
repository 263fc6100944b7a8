#include "MainTask.h"

namespace Torvik {

void MainTask::removePassingFiles()
{
}

void MainTask::removeOldDirectories(const std::string&, const std::string&, const std::string&,
                                    const Poco::DateTime&, const std::string&, const std::string&,
                                    const std::string&)
{
}

}  // namespace Torvik
