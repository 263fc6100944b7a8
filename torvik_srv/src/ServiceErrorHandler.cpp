/*
 * Routes exceptions the framework reports to the service's logger, and installs a handler for a
 * scope.
 */
#include "ServiceErrorHandler.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include "ServiceLogger.h"

namespace Torvik {

void ServiceErrorHandler::exception(const Poco::Exception& exc)
{
    // loggableText first turns code page 932 text that is not UTF-8 into UTF-8.
    serviceLogger().error(loggableText(exc.displayText()));
}

void ServiceErrorHandler::exception(const std::exception& exc)
{
    serviceLogger().error(loggableText(exc.what()));
}

void ServiceErrorHandler::exception()
{
    serviceLogger().error("unknown exception");
}

// set returns the handler it replaces, so installing and saving happen in one call.
ScopedErrorHandler::ScopedErrorHandler(Poco::ErrorHandler& handler) : previous(Poco::ErrorHandler::set(&handler))
{
}

ScopedErrorHandler::~ScopedErrorHandler()
{
    Poco::ErrorHandler::set(previous);
}

}  // namespace Torvik
