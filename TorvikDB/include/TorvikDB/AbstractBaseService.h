#pragma once
// Torvik::Service::AbstractBaseService: the base of the storage services. Each service owns data-access
// objects, which are not safe for concurrent use, and serialises its callers with its own mutex.
// No operation holds the mutexes of two services at once.

#include "TorvikDB/clx/basic_mutex.h"

namespace Torvik {
namespace Service {

class AbstractBaseService {
public:
    // Throws clx::system_error("CreateMutex") when the mutex cannot be created.
    AbstractBaseService() = default;
    virtual ~AbstractBaseService() = default;

    AbstractBaseService(const AbstractBaseService&) = delete;
    AbstractBaseService& operator=(const AbstractBaseService&) = delete;

    // Taken with a clx::unique_lock around every use of the service's data-access objects.
    clx::basic_mutex mutex;
};

}  // namespace Service
}  // namespace Torvik
