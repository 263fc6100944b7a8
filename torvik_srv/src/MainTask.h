#pragma once
// The body of the scheduler: a Poco::Task that reads the "synctask." settings, clears every registered user's
// lock, starts the workers on a pool of its own, schedules the trigger check, the interval check, the calendar
// backup and the removal of passed directories on one timer, and idles until it is cancelled with its queue
// empty; then it stops the timer and the workers in a fixed order.
//
// runTask runs on one task-manager thread; the jobs run on the timer's thread, the workers on the pool. The
// settings are written before any job or worker exists and only read afterwards. The queue is the only object
// the jobs and the workers share, and it has its own locking.

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <Poco/AutoPtr.h>
#include <Poco/DateTime.h>
#include <Poco/Task.h>
#include <Poco/Util/TimerTask.h>

#include "ProcessQueue.h"
#include "TaskClock.h"

namespace Poco {
namespace Util {
class Timer;
}
}  // namespace Poco

namespace Torvik {

class ProcessWorker;

// The nine "synctask." settings; the member initialisers are the defaults.
struct SyncTaskSettings {
    int process = 3;                        // "synctask.process", 1..32: number of workers
    int maxErrorCount = 10;                 // "synctask.userAccount.maxErrorCount", 0..1000
    int checkTrigger = 1;                   // "synctask.check.trigger", 1..36000 seconds
    int checkInterval = 10;                 // "synctask.check.interval", 10..1440 minutes
    bool backupEnable = true;               // "synctask.backup.enable"
    int backupInterval = 24;                // "synctask.backup.interval", 1..8760 hours
    bool removePassingFilesEnable = false;  // "synctask.removePassingFiles.enable"
    int logSurvivalMonth = 6;               // "synctask.removePassingFiles.logSurvivalMonth", 2..120
    int backupSurvivalDay = 30;             // "synctask.removePassingFiles.backupSurvivalDay", 3..3650
};

// Reads an int setting of the application's configuration: a missing key or a value outside minValue..maxValue
// (inclusive) gives the default silently, a value that cannot be read (no integer, a reference to itself) gives
// a warning and the default. Logs "<key> = <value used>" at information priority. REQUIRES: an application
// object exists.
int getClampedInt(const std::string& key, int defaultValue, int minValue, int maxValue);

// Reads a bool setting the same way (the framework's boolean words and numbers); logs "<key> = true|false".
bool getLoggedBool(const std::string& key, bool defaultValue);

// The backup job's period for an interval of `hours`, as a 64-bit count of milliseconds, so that the longest
// accepted interval (8760 hours) is kept whole.
std::int64_t backupPeriodMilliseconds(int hours);

class MainTask : public Poco::Task {
public:
    // The four jobs of the timer.
    enum class Job { CheckTrigger, CheckInterval, Backup, RemovePassingFiles };

    // Names the task "MainTask", with an empty queue, the default settings and the system's clock.
    MainTask();
    ~MainTask() override;
    MainTask(const MainTask&) = delete;
    MainTask& operator=(const MainTask&) = delete;

    // The task body; returns when the stop sequence has ended. An exception that leaves it, at the start or
    // later, is logged at critical priority and handed on to the task manager, after the timer and the workers
    // have been stopped in their order.
    void runTask() override;

    // Fills the settings from the application's configuration, logging each value used.
    void loadTaskSettings();

    // Removes the lock directory of every registered user with a non-zero id, whoever holds it.
    void releaseAllUserLocks();

    // The trigger check: queues the users with status 20 and trigger 10, oldest update first, and resets
    // each one's trigger to 0. A user whose reset fails (logged at error priority) is not queued again until
    // a later check has written the reset; a failed reset does not keep the check from the other users.
    // Timer thread only.
    void checkTrigger();

    // The interval check (timer callback): queues every user with status 20 or more; changes no row.
    void checkInterval(Poco::Util::TimerTask& task);

    // The stop request (from the task manager): closes the queue to the checks, then cancels the task.
    void cancel() override;

    // One run of the calendar backup.
    void backupCalendars();

    // One run of the removal of passed log month and backup day directories.
    void removePassingFiles();

    // One pass of the removal over `directory`: every subdirectory whose whole name matches `pattern`,
    // parses with `dateFormat` and lies strictly before `cutoff` is deleted, with a trace line
    // "<traceText> [<name>]" and the record "<recordText>[<name>]" under the full log `code`, for user 0.
    void removeOldDirectories(const std::string& directory, const std::string& pattern,
                              const std::string& dateFormat, const Poco::DateTime& cutoff,
                              const std::string& code, const std::string& recordText,
                              const std::string& traceText);

    // The clock that the schedule and the jobs take "now" from. REQUIRES: called before runTask.
    void setClock(TaskClock taskClock) { clock = std::move(taskClock); }
    Poco::Timestamp now() const { return clock(); }

    SyncTaskSettings& taskSettings() { return settings; }
    const SyncTaskSettings& taskSettings() const { return settings; }
    ProcessQueue& queue() { return processQueue; }

protected:
    // Makes worker number `number` (from 1). Tests replace the workers through this.
    virtual Poco::AutoPtr<ProcessWorker> createWorker(int number);

    // Schedules `task` on `timer` at a fixed rate: first `firstDelayMs` after this call (a negative delay is
    // a first run whose moment has passed: it runs at once, and the timer counts the later runs from that
    // moment), then every `periodMs`. Tests watch the schedule through this.
    virtual void scheduleJob(Poco::Util::Timer& timer, Job job, Poco::Util::TimerTask::Ptr task,
                             std::int64_t firstDelayMs, long periodMs);

private:
    void onCheckTrigger(Poco::Util::TimerTask& task);
    void onBackup(Poco::Util::TimerTask& task);
    void onRemovePassingFiles(Poco::Util::TimerTask& task);
    void runScheduler();

    ProcessQueue processQueue;
    SyncTaskSettings settings;
    // The ids whose trigger reset failed after they were queued; the trigger check's alone.
    std::set<int> unresetUsers;
    TaskClock clock;
};

}  // namespace Torvik
