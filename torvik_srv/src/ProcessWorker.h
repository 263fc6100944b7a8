#pragma once
// A worker: the thread body that turns queued user ids into synchronisation runs. It loops until the queue
// hands out nothing (the stop): for each id it honours the maintenance-mode file, takes the user's lock of
// kind B, writes the run's records and runs the companion programs torvik_cd, torvik_hv, torvik_cd,
// torvik_hv, then removes the id from the queue's list and writes its status file "worker_<number>".
// No failure with one user ends the worker: it is logged as "ERROR PROC ID <id> : <what>" at error priority
// and the worker goes on with the next id, so the pool never shrinks while the service runs.
//
// One object per pool thread; only that thread calls its operations. Reference-counted: the main task holds
// one reference per worker until every pool thread has been joined.

#include <string>

#include <Poco/Message.h>
#include <Poco/RefCountedObject.h>
#include <Poco/Runnable.h>

#include "TorvikDB/UserLock.h"

namespace Poco {
class Logger;
}

namespace Torvik {

class ProcessQueue;

class ProcessWorker : public Poco::Runnable, public Poco::RefCountedObject {
public:
    // REQUIRES: queue and logger outlive the worker. Does nothing but store the arguments and format the
    // name "Worker <number>".
    ProcessWorker(int number, ProcessQueue* queue, int maxErrorCount, Poco::Logger* logger);
    ProcessWorker(const ProcessWorker&) = delete;
    ProcessWorker& operator=(const ProcessWorker&) = delete;

    // The thread body; returns when the queue hands out nothing, and only then.
    void run() override;

    // One user's run: maintenance gate, user lock, records, companion chain, stale-lock release.
    void processUser(int userId);

    // False while the maintenance-mode file ".maintenance" exists in the bin directory.
    bool canProcess();

    // The chain of the four companion-program runs, stopping at the first non-zero exit code. Throws when a
    // program cannot be started.
    void runCommands(int userId);

    // Removes the user's lock directory when it holds neither lock kind and has stayed so for longer than a
    // grace period (its modification time is older than STALE_LOCK_GRACE_SECONDS): a younger one may be
    // another program's lock between its two steps, the directory and then its entry, and is left alone
    // with a trace line.
    void releaseStaleUserLock(int userId);

    // Writes the current local time into "worker_<number>" in the bin directory; silently skipped when the
    // file cannot be opened.
    void writeWorkerStatus();

protected:
    ~ProcessWorker() override;

private:
    int number;
    std::string name;
    ProcessQueue* queue;
    int maxErrorCount;
    Poco::Logger* logger;
};

// How long a lock directory without an entry is taken for another program's lock in the making.
extern const int STALE_LOCK_GRACE_SECONDS;  // 30

// The line that the stale-lock release logs for an unlock result; a null text for a result it does not log.
struct UnlockResultLine {
    const char* text;
    Poco::Message::Priority priority;
};
UnlockResultLine unlockResultLine(UnlockResult result);

// The current local time as "%Y-%m-%d %H:%M:%S".
std::string currentDateTimeString();

}  // namespace Torvik
