#pragma once
// Torvik::Service::ServiceManager: the one process-wide holder of the environment (home directory and process
// name) and of the storage services, reached through the global Torvik::Service::serviceManager.
// The environment is written once at start, before the program starts threads of its own, and only read
// afterwards; each service serialises its own callers.

#include "TorvikDB/LogService.h"
#include "TorvikDB/SessionService.h"
#include "TorvikDB/SystemService.h"
#include "TorvikDB/UserService.h"

#include <string>

namespace Torvik {
namespace Service {

class ServiceManager {
public:
    // Builds the services in member order; opens no database. Throws clx::system_error("CreateMutex").
    ServiceManager();
    virtual ~ServiceManager();

    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Stores both texts into serviceManager. The home directory comes without a trailing separator.
    // REQUIRES: no other thread resolves a path or writes a log row meanwhile.
    static void setEnvironment(const std::string& homeDirectory, const std::string& processName);

    // Returns the storage library to its state at program start: every database of serviceManager closed,
    // the environment empty, the log service's clock the system clock, and the retry policy at its defaults.
    // For tests, between cases.
    // REQUIRES: no other thread uses serviceManager meanwhile.
    static void reset();

    std::string homeDirectory;
    std::string processName;
    UserService userService;
    LogService logService;
    SystemService systemService;
    SessionService sessionService;
};

extern ServiceManager serviceManager;

}  // namespace Service
}  // namespace Torvik
