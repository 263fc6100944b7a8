#include <TorvikDB/RetryPolicy.h>

#include <sqlite3.h>

#include <algorithm>
#include <thread>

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
    case SQLITE_ERROR:
        return true;
    default:
        return false;
    }
}

bool RetryPolicy::isCurableByWaiting(int resultCode, const std::string& message) {
    if ((resultCode & 0xff) == SQLITE_ERROR && message.find("no such column") != std::string::npos) {
        return false;
    }
    return isCurableByWaiting(resultCode);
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
}

void RetryPolicy::pauseAfter(int failedAttempts) const {
    PauseObserver tell;
    std::chrono::milliseconds wait;
    {
        std::lock_guard<std::mutex> lock(mutex);
        tell = observer;
        wait = pause;
    }
    // The observer runs outside the policy's lock: it may change the policy.
    if (tell) {
        tell(failedAttempts);
    }
    std::this_thread::sleep_for(wait);
}

}  // namespace DB
}  // namespace Torvik
