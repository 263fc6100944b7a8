// The process-wide retry policy of the data-access objects.
//
// No busy timeout is set on any connection, so a database that another connection or process holds
// locked makes a call fail at once; the data-access objects then wait here between attempts, with the
// caller's locks held. The defaults (602 attempts with a pause of 1000 ms between two attempts, about
// ten minutes in all) are what the service runs with; tests shorten the pause and may watch the pauses.
// Thread-safe: read by every thread that touches a database, changed by tests.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace Torvik {
namespace DB {

class RetryPolicy {
public:
    static constexpr int DEFAULT_ATTEMPTS = 602;
    static constexpr std::chrono::milliseconds DEFAULT_PAUSE{1000};

    // Called before each pause with the number of attempts that failed so far (1 for the first pause).
    using PauseObserver = std::function<void(int failedAttempts)>;

    // The one policy of the process.
    static RetryPolicy& instance();

    // Whether a failure with SQLite's result code (primary or extended) is worth another attempt: only what
    // another connection's or program's activity causes and then clears, that is a busy or locked database
    // (SQLITE_BUSY, SQLITE_LOCKED and their extended codes, SQLITE_PROTOCOL of a lock race), a schema that
    // changed meanwhile (SQLITE_SCHEMA) and SQLite's generic error (SQLITE_ERROR: "no such table" or "table
    // already exists" while another program creates a table). Everything else fails at once, since waiting
    // cannot cure it: not a database, corrupt, read-only, full, no permission, cannot open, I/O error,
    // memory, a constraint, misuse, an aborted (rolled-back) statement and the rest.
    static bool isCurableByWaiting(int resultCode);
    // The same for a failure whose message SQLite gave too: a generic error that names a column the table
    // lacks ("no such column") fails at once, since the table exists and waiting will not add the column.
    static bool isCurableByWaiting(int resultCode, const std::string& message);

    RetryPolicy(const RetryPolicy&) = delete;
    RetryPolicy& operator=(const RetryPolicy&) = delete;

    // Attempts in all, the first included (at least 1).
    int getAttempts() const;
    std::chrono::milliseconds getPause() const;

    void setAttempts(int attempts);
    void setPause(std::chrono::milliseconds pause);
    void setPauseObserver(PauseObserver observer);

    // Back to the defaults, without observer.
    void reset();

    // Tells the observer, then sleeps one pause on the calling thread.
    void pauseAfter(int failedAttempts) const;

private:
    RetryPolicy() = default;

    mutable std::mutex mutex;
    int attempts = DEFAULT_ATTEMPTS;
    std::chrono::milliseconds pause = DEFAULT_PAUSE;
    PauseObserver observer;
};

}  // namespace DB
}  // namespace Torvik
