#include <TorvikDB/RetryPolicy.h>

#include <sqlite3.h>

#include <algorithm>

namespace Torvik {
namespace DB {

constexpr int RetryPolicy::DEFAULT_ATTEMPTS;
constexpr std::chrono::milliseconds RetryPolicy::DEFAULT_PAUSE;

RetryPolicy& RetryPolicy::instance() {
    static RetryPolicy policy;
    return policy;
}

bool RetryPolicy::isCurableByWaiting(int resultCode) {
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
    case SQLITE_SCHEMA:
        return true;
    default:
        return false;
    }
}

bool RetryPolicy::isCurableByWaiting(int resultCode, const std::string& message) {
    if ((resultCode & 0xff) != SQLITE_ERROR) {
        return isCurableByWaiting(resultCode);
    }
    // SQLite ends its message with the missing table's name, qualified with its schema when a trigger or a
    // view named it. The statements of this library never qualify their tables.
    static const std::string NO_SUCH_TABLE = "no such table: ";
    const std::string::size_type at = message.rfind(NO_SUCH_TABLE);
    return at != std::string::npos && message.find('.', at + NO_SUCH_TABLE.size()) == std::string::npos;
}

int RetryPolicy::getAttempts() const {
    std::lock_guard<std::mutex> lock(mutex);
    return attempts;
}

std::chrono::milliseconds RetryPolicy::getPause() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pause;
}

void RetryPolicy::setAttempts(int value) {
    std::lock_guard<std::mutex> lock(mutex);
    attempts = std::max(1, value);
}

void RetryPolicy::setPause(std::chrono::milliseconds value) {
    std::lock_guard<std::mutex> lock(mutex);
    pause = std::max(std::chrono::milliseconds(0), value);
}

void RetryPolicy::setPauseObserver(PauseObserver value) {
    std::lock_guard<std::mutex> lock(mutex);
    observer = std::move(value);
}

void RetryPolicy::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    attempts = DEFAULT_ATTEMPTS;
    pause = DEFAULT_PAUSE;
    observer = PauseObserver();
    stopRequested = false;
}

void RetryPolicy::requestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    stopped.notify_all();
}

bool RetryPolicy::isStopRequested() const {
    std::lock_guard<std::mutex> lock(mutex);
    return stopRequested;
}

bool RetryPolicy::pauseAfter(int failedAttempts) const {
    PauseObserver tell;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopRequested) {
            return false;
        }
        tell = observer;
    }
    // The observer runs outside the policy's lock: it may change the policy.
    if (tell) {
        tell(failedAttempts);
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The pause as it stands after the observer, which may have changed it.
    return !stopped.wait_for(lock, pause, [this] { return stopRequested; });
}

}  // namespace DB
}  // namespace Torvik
