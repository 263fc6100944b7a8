/*
 * Builds a record's code by appending the message code to the two fixed code parts, then passes
 * level, code, text, type and user to the shared log service.
 */
#include "ServiceRecord.h"

#include "ServiceConstants.h"
#include "TorvikDB/ServiceManager.h"

namespace Torvik {

std::string serviceLogCode(const std::string& messageCode)
{
    return LOG_CODE_PART1 + LOG_CODE_PART2 + messageCode;
}

void writeServiceRecord(int userId, const std::string& messageCode, const std::string& message)
{
    Service::serviceManager.logService.writeLog(SERVICE_LOG_LEVEL, serviceLogCode(messageCode), message,
                                                SERVICE_LOG_TYPE, userId);
}

}  // namespace Torvik
