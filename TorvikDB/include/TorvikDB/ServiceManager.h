#pragma once
// Torvik::Service::ServiceManager: the one process-wide holder of the environment (home directory and process
// name) and of the storage services, reached through the global Torvik::Service::serviceManager.
// The environment is written once at start, before the program starts threads of its own, and only read
// afterwards; each service serialises its own callers.

#include <string>

namespace Torvik {
namespace Service {

class ServiceManager {
public:
    ServiceManager();
    virtual ~ServiceManager();

    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Stores both texts into serviceManager. The home directory comes without a trailing separator.
    // REQUIRES: no other thread resolves a path or writes a log row meanwhile.
    static void setEnvironment(const std::string& homeDirectory, const std::string& processName);

    // Returns serviceManager to its state at program start: every database closed, the environment empty,
    // the log service's clock the system clock. For tests, between cases.
    // REQUIRES: no other thread uses serviceManager meanwhile.
    static void reset();

    std::string homeDirectory;
    std::string processName;
};

extern ServiceManager serviceManager;

}  // namespace Service
}  // namespace Torvik
