// The process-wide retry policy of the data-access objects.
//
// No busy timeout is set on any connection, so a database that another connection or process holds
// locked makes a call fail at once; the data-access objects then wait here between attempts, with the
// caller's locks held. The defaults (602 attempts with a pause of 1000 ms between two attempts, about
// ten minutes in all) are what the service runs with; tests shorten the pause and may watch the pauses.
//
// A program that is asked to stop must not sit out ten minutes of pauses: requestStop() ends every pause under
// way and every later one, so that an operation that meets a busy database from then on fails as if its
// attempts had run out, with the error of its last attempt.
//
// Thread-safe: read by every thread that touches a database, changed by tests and by the stop request.
#pragma once

#include <chrono>
#include <condition_variable>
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

    // Whether a failure with SQLite's result code (primary or extended) is worth another attempt by its code
    // alone: only what another connection's or program's activity causes and then clears, that is a busy or
    // locked database (SQLITE_BUSY, SQLITE_LOCKED and their extended codes, SQLITE_PROTOCOL of a lock race)
    // and a schema that changed meanwhile (SQLITE_SCHEMA). Everything else fails at once, since waiting
    // cannot cure it: not a database, corrupt, read-only, full, no permission, cannot open, I/O error,
    // memory, a constraint, misuse, an aborted (rolled-back) statement and the rest.
    static bool isCurableByWaiting(int resultCode);
    // The same for a failure whose message SQLite gave too: SQLite's generic error (SQLITE_ERROR) is worth
    // another attempt only as "no such table" for a table that the statement itself names, which another
    // program may be creating. SQLite names a table that a trigger or a view refers to with its schema ("no
    // such table: main.x"): that one is missing from the schema's own definitions, and no wait brings it. Every
    // other generic error is the schema's own too and stays as it is however long one waits: a column the
    // table lacks, a view in the table's place, a collation the program does not have.
    static bool isCurableByWaiting(int resultCode, const std::string& message);

    RetryPolicy(const RetryPolicy&) = delete;
    RetryPolicy& operator=(const RetryPolicy&) = delete;

    // Attempts in all, the first included (at least 1).
    int getAttempts() const;
    std::chrono::milliseconds getPause() const;

    void setAttempts(int attempts);
    void setPause(std::chrono::milliseconds pause);
    void setPauseObserver(PauseObserver observer);

    // Back to the defaults, without observer and without a stop request.
    void reset();

    // Ends the pauses under way at once and makes every later pause end before it begins. For good, until
    // reset().
    void requestStop();
    bool isStopRequested() const;

    // Tells the observer, then waits one pause on the calling thread. Returns false, at once and without
    // telling the observer, when a stop is requested before or during the pause: the caller then gives up as
    // if its attempts had run out.
    bool pauseAfter(int failedAttempts) const;

private:
    RetryPolicy() = default;

    mutable std::mutex mutex;
    mutable std::condition_variable stopped;
    bool stopRequested = false;
    int attempts = DEFAULT_ATTEMPTS;
    std::chrono::milliseconds pause = DEFAULT_PAUSE;
    PauseObserver observer;
};

}  // namespace DB
}  // namespace Torvik
