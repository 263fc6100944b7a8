// The process-wide retry policy of the data-access objects.
//
// No busy timeout is set on any connection, so a database that another connection or process holds
// locked makes a call fail at once; the data-access objects then wait here between attempts, with the
// caller's locks held. The defaults (602 attempts with a pause of 1000 ms between two attempts, about
// ten minutes in all) are what the service runs with; tests shorten the pause and may watch the pauses.
//
// A program that is asked to stop must not sit out ten minutes of pauses, nor lose a record or a queued run to a
// lock that another program holds for a moment. requestStop() therefore opens a stop allowance (five seconds
// by default), counted once from the first stop request for the whole stop: until it has passed, pauses go on
// as usual; a pause that would reach past it ends there, and from then on no pause begins, so that an operation
// that still meets a busy database fails as if its attempts had run out, with the error of its last attempt.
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
    // Long enough for a reader of a moment to finish, short enough that a stop still ends within seconds.
    static constexpr std::chrono::milliseconds DEFAULT_STOP_ALLOWANCE{5000};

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

    // How long after the first stop request pauses may still be waited.
    std::chrono::milliseconds getStopAllowance() const;

    void setAttempts(int attempts);
    void setPause(std::chrono::milliseconds pause);
    void setPauseObserver(PauseObserver observer);
    // Takes effect at the next first stop request; one under way keeps the end it was given.
    void setStopAllowance(std::chrono::milliseconds allowance);

    // Back to the defaults, without observer and without a stop request.
    void reset();

    // Fixes the end of the stop allowance, at the first request only: later requests do not prolong it. Pauses
    // under way that would reach past that end are cut to it. For good, until reset().
    void requestStop();
    bool isStopRequested() const;

    // Calls `beginning` (when given) and tells the observer, then waits one pause on the calling thread. Returns
    // false when the stop allowance has run out: at once, calling neither, when it had before the pause, or when
    // the pause reached its end; the caller then gives up as if its attempts had run out.
    bool pauseAfter(int failedAttempts, const std::function<void()>& beginning = nullptr) const;

    // Waits until a thread is inside a pause (past its observer), for at most `limit`; returns whether one
    // was. Lets a test act while a pause is under way instead of guessing when one has begun.
    bool waitForPause(std::chrono::milliseconds limit) const;

private:
    RetryPolicy() = default;

    mutable std::mutex mutex;
    // Wakes the pauses when the stop request gives them an earlier end.
    mutable std::condition_variable stopped;
    // Wakes waitForPause() when a pause begins.
    mutable std::condition_variable pauseBegun;
    bool stopRequested = false;
    std::chrono::steady_clock::time_point stopDeadline;
    // Threads inside a pause now.
    mutable int pausing = 0;
    int attempts = DEFAULT_ATTEMPTS;
    std::chrono::milliseconds pause = DEFAULT_PAUSE;
    std::chrono::milliseconds stopAllowance = DEFAULT_STOP_ALLOWANCE;
    PauseObserver observer;
};

}  // namespace DB
}  // namespace Torvik
