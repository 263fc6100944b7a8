/*
 * Picks the logger that the storage library writes its framework lines to.
 */
#include "StorageLogger.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Util/Application.h>

namespace Torvik {

Poco::Logger& storageLogger() {
    try {
        return Poco::Util::Application::instance().logger();
    } catch (const Poco::NullPointerException&) {
        // Application::instance() throws this when no application exists; Logger::get returns the
        // same named logger on every call.
        return Poco::Logger::get("TorvikDB");
    }
}

}  // namespace Torvik
