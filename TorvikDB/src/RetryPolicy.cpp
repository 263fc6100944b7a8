#include <TorvikDB/RetryPolicy.h>

#include <TorvikDB/SqliteException.h>

#include <sqlite3.h>

#include <algorithm>

namespace Torvik {
namespace DB {

constexpr int RetryPolicy::DEFAULT_ATTEMPTS;
constexpr std::chrono::milliseconds RetryPolicy::DEFAULT_PAUSE;
constexpr std::chrono::milliseconds RetryPolicy::DEFAULT_STOP_ALLOWANCE;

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
    // The file named after it is no part of SQLite's message, and its path may hold dots.
    static const std::string NO_SUCH_TABLE = "no such table: ";
    const std::string own = sqlitepp::withoutDatabaseFile(message);
    const std::string::size_type at = own.rfind(NO_SUCH_TABLE);
    return at != std::string::npos && own.find('.', at + NO_SUCH_TABLE.size()) == std::string::npos;
}

int RetryPolicy::getAttempts() const {
    std::lock_guard<std::mutex> lock(mutex);
    return attempts;
}

std::chrono::milliseconds RetryPolicy::getPause() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pause;
}

std::chrono::milliseconds RetryPolicy::getStopAllowance() const {
    std::lock_guard<std::mutex> lock(mutex);
    return stopAllowance;
}

void RetryPolicy::setAttempts(int value) {
    std::lock_guard<std::mutex> lock(mutex);
    attempts = std::max(1, value);
}

void RetryPolicy::setPause(std::chrono::milliseconds value) {
    std::lock_guard<std::mutex> lock(mutex);
    pause = std::max(std::chrono::milliseconds(0), value);
}

void RetryPolicy::setStopAllowance(std::chrono::milliseconds value) {
    std::lock_guard<std::mutex> lock(mutex);
    stopAllowance = std::max(std::chrono::milliseconds(0), value);
}

void RetryPolicy::setPauseObserver(PauseObserver value) {
    std::lock_guard<std::mutex> lock(mutex);
    observer = std::move(value);
}

void RetryPolicy::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    attempts = DEFAULT_ATTEMPTS;
    pause = DEFAULT_PAUSE;
    stopAllowance = DEFAULT_STOP_ALLOWANCE;
    observer = PauseObserver();
    stopRequested = false;
}

void RetryPolicy::requestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopRequested) {
            return;
        }
        stopRequested = true;
        stopDeadline = std::chrono::steady_clock::now() + stopAllowance;
    }
    stopped.notify_all();
}

bool RetryPolicy::isStopRequested() const {
    std::lock_guard<std::mutex> lock(mutex);
    return stopRequested;
}

bool RetryPolicy::pauseAfter(int failedAttempts, const std::function<void()>& beginning) const {
    using Clock = std::chrono::steady_clock;
    PauseObserver tell;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopRequested && Clock::now() >= stopDeadline) {
            return false;
        }
        tell = observer;
    }
    // Both run outside the policy's lock: the observer may change the policy.
    if (beginning) {
        beginning();
    }
    if (tell) {
        tell(failedAttempts);
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The pause as it stands after the observer, which may have changed it.
    const Clock::time_point end = Clock::now() + pause;
    ++pausing;
    pauseBegun.notify_all();
    bool allowanceSpent = false;
    for (;;) {
        // A stop request that comes during the pause moves its end forward to the end of the allowance.
        const Clock::time_point until = stopRequested ? std::min(end, stopDeadline) : end;
        if (Clock::now() >= until) {
            allowanceSpent = stopRequested && until == stopDeadline;
            break;
        }
        stopped.wait_until(lock, until);
    }
    --pausing;
    return !allowanceSpent;
}

bool RetryPolicy::waitForPause(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex);
    // A pausing thread counts itself under the lock that its wait then releases: seen here, it is waiting.
    return pauseBegun.wait_for(lock, limit, [this] { return pausing > 0; });
}

}  // namespace DB
}  // namespace Torvik
