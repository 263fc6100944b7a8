#include "TorvikDB/ServiceManager.h"
#include "TorvikDB/RetryPolicy.h"

#include <new>

namespace Torvik {
namespace Service {

ServiceManager serviceManager;

ServiceManager::ServiceManager() = default;

ServiceManager::~ServiceManager() = default;

void ServiceManager::setEnvironment(const std::string& homeDirectory, const std::string& processName) {
    serviceManager.homeDirectory = homeDirectory;
    serviceManager.processName = processName;
}

void ServiceManager::reset() {
    // Destroying the services closes their connections; rebuilding them in place keeps every reference
    // to serviceManager and its members valid.
    serviceManager.~ServiceManager();
    new (&serviceManager) ServiceManager();
    DB::RetryPolicy::instance().reset();
}

}  // namespace Service
}  // namespace Torvik
