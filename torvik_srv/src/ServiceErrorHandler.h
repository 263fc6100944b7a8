#pragma once
// The framework's error handler while the service runs: an exception that a timer job or a worker thread
// passes to Poco::ErrorHandler is written to the service's logger at error priority instead of vanishing.
// The behaviour otherwise stays the framework's: the job runs again at its next time, the thread returns to
// its pool.
//
// Thread-safe (the logger is); installed and removed by the main thread while no other thread of the service
// runs.

#include <Poco/ErrorHandler.h>

namespace Torvik {

class ServiceErrorHandler : public Poco::ErrorHandler {
public:
    void exception(const Poco::Exception& exc) override;
    void exception(const std::exception& exc) override;
    void exception() override;
};

// Installs a handler for the life of the object and puts the previous one back at its end.
class ScopedErrorHandler {
public:
    explicit ScopedErrorHandler(Poco::ErrorHandler& handler);
    ~ScopedErrorHandler();
    ScopedErrorHandler(const ScopedErrorHandler&) = delete;
    ScopedErrorHandler& operator=(const ScopedErrorHandler&) = delete;

private:
    Poco::ErrorHandler* previous;
};

}  // namespace Torvik
