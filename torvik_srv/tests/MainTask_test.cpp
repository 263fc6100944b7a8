// The main task's life: schedules, idle loop and stop sequence, with replaceable workers in a temporary home.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/TaskManager.h>
#include <Poco/ThreadPool.h>

#include "MainTask.h"
#include "ProcessNotification.h"
#include "ProcessWorker.h"
#include "ServiceErrorHandler.h"
#include "ServiceLogger.h"
#include "ServiceTestSupport.h"

using namespace Torvik;
using namespace TorvikSrvTest;
using namespace std::chrono_literals;

namespace {

// A worker that hands each id to the test instead of running companion programs; with `endAtOnce` it ends
// before taking any id, like a worker that died.
class StandInWorker : public ProcessWorker {
public:
    StandInWorker(int number, ProcessQueue* queue, std::function<void(int)> onUser, bool endAtOnce,
                  std::function<void()> onEnd = [] {})
        : ProcessWorker(number, queue, 0, &serviceLogger()), ownQueue(queue), onUser(std::move(onUser)),
          endAtOnce(endAtOnce), onEnd(std::move(onEnd))
    {
    }

    void run() override
    {
        if (endAtOnce) return;
        while (Poco::AutoPtr<Poco::Notification> next = ownQueue->waitDequeueNotification()) {
            const int id = dynamic_cast<ProcessNotification&>(*next).userId;
            onUser(id);
            ownQueue->removeUser(id);
        }
        onEnd();
    }

private:
    ProcessQueue* ownQueue;
    std::function<void(int)> onUser;
    bool endAtOnce;
    std::function<void()> onEnd;
};

class StandInTask : public MainTask {
public:
    std::function<void(int)> onUser = [](int) {};
    bool workersEndAtOnce = false;

protected:
    Poco::AutoPtr<ProcessWorker> createWorker(int number) override
    {
        return Poco::AutoPtr<ProcessWorker>(new StandInWorker(number, &queue(), onUser, workersEndAtOnce));
    }
};

// A main task whose schedule the test reads: each job with its first delay and its period, as handed to the
// timer (the jobs are scheduled as usual).
class ScheduleRecordingTask : public MainTask {
public:
    struct Entry {
        Job job;
        std::int64_t firstDelayMs;
        long periodMs;
    };

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return recorded;
    }

    std::optional<Entry> entry(Job job) const
    {
        for (const Entry& e : entries()) {
            if (e.job == job) return e;
        }
        return std::nullopt;
    }

protected:
    void scheduleJob(Poco::Util::Timer& timer, Job job, Poco::Util::TimerTask::Ptr task, std::int64_t firstDelayMs,
                     long periodMs) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            recorded.push_back({job, firstDelayMs, periodMs});
        }
        MainTask::scheduleJob(timer, job, task, firstDelayMs, periodMs);
    }

private:
    mutable std::mutex mutex;
    std::vector<Entry> recorded;
};

// A main task that fails once its workers and its first two jobs run: the backup job cannot be scheduled. Each
// worker notes, as it ends, whether every job scheduled by then had been cancelled.
class FailingTask : public MainTask {
public:
    std::vector<Poco::Util::TimerTask::Ptr> jobs() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return scheduled;
    }
    std::vector<bool> workerEnds() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return ends;
    }

protected:
    Poco::AutoPtr<ProcessWorker> createWorker(int number) override
    {
        return Poco::AutoPtr<ProcessWorker>(new StandInWorker(number, &queue(), [](int) {}, false, [this] {
            std::lock_guard<std::mutex> guard(mutex);
            bool cancelled = true;
            for (const auto& job : scheduled) cancelled = cancelled && job->isCancelled();
            ends.push_back(cancelled);
        }));
    }
    void scheduleJob(Poco::Util::Timer& timer, Job job, Poco::Util::TimerTask::Ptr task, std::int64_t firstDelayMs,
                     long periodMs) override
    {
        if (job == Job::Backup) throw Poco::IOException("no room for the backup job");
        {
            std::lock_guard<std::mutex> guard(mutex);
            scheduled.push_back(task);
        }
        MainTask::scheduleJob(timer, job, task, firstDelayMs, periodMs);
    }

private:
    mutable std::mutex mutex;
    std::vector<Poco::Util::TimerTask::Ptr> scheduled;
    std::vector<bool> ends;
};

// A clock that stands still at the given UTC instant.
TaskClock fixedClock(std::time_t seconds)
{
    return [seconds] { return Poco::Timestamp::fromEpochTime(seconds); };
}

class MainTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Database db(usersDatabasePath(home.path()));
        createUsersTable(db);
    }

    // Starts the task in a task manager of the test's own and waits until it idles. The test keeps its own
    // reference: the manager releases the task when it has finished.
    void start(Poco::AutoPtr<MainTask> task)
    {
        task->duplicate();
        manager.start(task.get());
        ASSERT_TRUE(eventually([&] { return app.log().containsPrefix("REMOVE PASSING FILES "); }));
    }

    // Cancels and waits for the stop sequence; a stop that never ends fails the whole program, since the
    // task's threads cannot be abandoned.
    void stop()
    {
        manager.cancelAll();
        std::atomic<bool> joined{false};
        std::thread joiner([&] {
            manager.joinAll();
            joined = true;
        });
        if (!eventually([&] { return joined.load(); }, 15s)) {
            std::cerr << "the main task did not reach its stop" << std::endl;
            std::abort();
        }
        joiner.join();
    }

    ScratchDir home;
    StorageEnvironment storage{home.path()};
    TestApplication app;
    Poco::ThreadPool pool{2, 4, 60};
    Poco::TaskManager manager{pool};
};

}  // namespace

TEST_F(MainTaskTest, DefaultSchedulesAndAnOrderlyStopOfIdleWorkers)
{
    start(Poco::AutoPtr<MainTask>(new MainTask));
    stop();
    EXPECT_TRUE(app.log().contains("Check Trigger [1000]"));
    EXPECT_TRUE(app.log().contains("INTERVAL [600000]"));
    bool backupTraced = false;
    for (const auto& text : app.log().texts()) {
        if (text.rfind("BACKUP DATE [", 0) == 0) {
            backupTraced = true;
            // The next local midnight (today's plus 24 hours), with the offset from UTC.
            EXPECT_NE(text.find("T00:00:00"), std::string::npos) << text;
            EXPECT_NE(text.find("] INTERVAL [86400000]"), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(backupTraced);
    EXPECT_EQ(app.log().count("REMOVE PASSING FILES DISABLE!!", Poco::Message::PRIO_TRACE), 1);
    // Each of the three idle workers learns of the stop once.
    EXPECT_EQ(app.log().count("ERROR GETTING NOTIFICATION FROM QUEUE.", Poco::Message::PRIO_ERROR), 3);
}

TEST_F(MainTaskTest, LongBackupPeriodAndTheRemovalJobAreScheduled)
{
    ScopedVariable zone("TZ", "JST-9");
    app.config().setString("synctask.backup.interval", "8760");
    app.config().setString("synctask.removePassingFiles.enable", "true");
    app.config().setString("synctask.process", "1");
    Poco::AutoPtr<ScheduleRecordingTask> task(new ScheduleRecordingTask);
    task->setClock(fixedClock(utcSeconds(2026, 3, 10, 1, 30, 0)));  // 10:30 in Tokyo
    start(task.cast<MainTask>());
    stop();
    // 8760 hours after today's midnight (2026-03-10 00:00 +09:00): a year on, one day short of 2027-03-11
    // since the year holds no 29 February.
    EXPECT_TRUE(app.log().contains("BACKUP DATE [2027-03-10T00:00:00+09:00] INTERVAL [31536000000]"));
    EXPECT_TRUE(app.log().contains("REMOVE PASSING FILES DATE [2026-03-11T00:00:00+09:00] INTERVAL [86400000]"));
    ASSERT_TRUE(task->entry(MainTask::Job::Backup));
    EXPECT_EQ(task->entry(MainTask::Job::Backup)->firstDelayMs, 31536000000LL - 37800000LL);
    EXPECT_EQ(task->entry(MainTask::Job::Backup)->periodMs, 31536000000L);
    ASSERT_TRUE(task->entry(MainTask::Job::RemovePassingFiles));
    EXPECT_EQ(task->entry(MainTask::Job::RemovePassingFiles)->firstDelayMs, 48600000);
    EXPECT_FALSE(app.log().contains("BACKUP DISABLE!!"));
    EXPECT_EQ(app.log().count("ERROR GETTING NOTIFICATION FROM QUEUE.", Poco::Message::PRIO_ERROR), 1);
}

TEST_F(MainTaskTest, TheChecksRunFirstAfterOneAndTwoSecondsThenAtTheirPeriods)
{
    app.config().setString("synctask.check.trigger", "5");
    app.config().setString("synctask.check.interval", "15");
    Poco::AutoPtr<ScheduleRecordingTask> task(new ScheduleRecordingTask);
    start(task.cast<MainTask>());
    stop();
    const auto trigger = task->entry(MainTask::Job::CheckTrigger);
    const auto interval = task->entry(MainTask::Job::CheckInterval);
    ASSERT_TRUE(trigger && interval);
    EXPECT_EQ(trigger->firstDelayMs, 1000);
    EXPECT_EQ(trigger->periodMs, 5000);
    EXPECT_EQ(interval->firstDelayMs, 2000);
    EXPECT_EQ(interval->periodMs, 900000);
    // The trigger check comes first, then the interval check, then the daily job that is on.
    ASSERT_EQ(task->entries().size(), 3u);
    EXPECT_EQ(task->entries()[0].job, MainTask::Job::CheckTrigger);
    EXPECT_EQ(task->entries()[1].job, MainTask::Job::CheckInterval);
    EXPECT_EQ(task->entries()[2].job, MainTask::Job::Backup);
}

// The daily jobs count from the real instant of the local midnight, east and west of UTC; a clock that stands
// still makes the delays exact. (Oracle for the expected moments: Python's zoneinfo with Asia/Tokyo and
// America/New_York.)
TEST_F(MainTaskTest, TheDailyJobsCountFromTheLocalMidnightInEveryZone)
{
    struct Case {
        const char* zone;
        std::time_t now;
        int backupHours;
        std::string backupDate;
        std::int64_t backupDelayMs;
        std::string removalDate;
        std::int64_t removalDelayMs;
    };
    const std::vector<Case> cases = {
        // Tokyo, 10:30: the next midnight is 13.5 hours away.
        {"JST-9", utcSeconds(2026, 3, 10, 1, 30, 0), 24, "2026-03-11T00:00:00+09:00", 48600000,
         "2026-03-11T00:00:00+09:00", 48600000},
        // Tokyo, 00:30 (the previous day in UTC): 01:00 is half an hour away.
        {"JST-9", utcSeconds(2026, 3, 9, 15, 30, 0), 1, "2026-03-10T01:00:00+09:00", 1800000,
         "2026-03-11T00:00:00+09:00", 84600000},
        // Tokyo, 10:30 with one hour: 01:00 has passed 9.5 hours ago, so the backup is due at once.
        {"JST-9", utcSeconds(2026, 3, 10, 1, 30, 0), 1, "2026-03-10T01:00:00+09:00", -34200000,
         "2026-03-11T00:00:00+09:00", 48600000},
        // New York, 22:30 (the next day in UTC): midnight is 1.5 hours away.
        {"EST5EDT,M3.2.0,M11.1.0", utcSeconds(2026, 1, 16, 3, 30, 0), 24, "2026-01-16T00:00:00-05:00", 5400000,
         "2026-01-16T00:00:00-05:00", 5400000},
        // New York on the day summer time begins: 24 hours of elapsed time after 00:00 EST end at 01:00 EDT.
        {"EST5EDT,M3.2.0,M11.1.0", utcSeconds(2026, 3, 8, 16, 0, 0), 24, "2026-03-09T01:00:00-04:00", 46800000,
         "2026-03-09T01:00:00-04:00", 46800000},
        // UTC, 00:30.
        {"UTC0", utcSeconds(2026, 3, 10, 0, 30, 0), 1, "2026-03-10T01:00:00+00:00", 1800000, "2026-03-11T00:00:00+00:00",
         84600000},
    };
    app.config().setString("synctask.removePassingFiles.enable", "true");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.backupDate);
        ScopedVariable zone("TZ", c.zone);
        app.config().setString("synctask.backup.interval", std::to_string(c.backupHours));
        Poco::AutoPtr<ScheduleRecordingTask> task(new ScheduleRecordingTask);
        task->setClock(fixedClock(c.now));
        const size_t linesBefore = app.log().texts().size();
        task->duplicate();
        manager.start(task.get());
        stop();
        const std::vector<std::string> all = app.log().texts();
        const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(linesBefore), all.end());
        auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
        const std::string period = std::to_string(static_cast<std::int64_t>(c.backupHours) * 3600000);
        EXPECT_TRUE(has("BACKUP DATE [" + c.backupDate + "] INTERVAL [" + period + "]"));
        EXPECT_TRUE(has("REMOVE PASSING FILES DATE [" + c.removalDate + "] INTERVAL [86400000]"));
        ASSERT_TRUE(task->entry(MainTask::Job::Backup));
        EXPECT_EQ(task->entry(MainTask::Job::Backup)->firstDelayMs, c.backupDelayMs);
        ASSERT_TRUE(task->entry(MainTask::Job::RemovePassingFiles));
        EXPECT_EQ(task->entry(MainTask::Job::RemovePassingFiles)->firstDelayMs, c.removalDelayMs);
    }
}

// Started at 10:30 in Tokyo with a backup every hour: the first due moment, 01:00, has passed, so the backup
// runs at once; under the timer's fixed-rate rule the second run, due at 02:00, follows as soon as the first
// ends, and the next comes an hour later.
TEST_F(MainTaskTest, ABackupWhoseFirstMomentHasPassedRunsAtOnce)
{
    ScopedVariable zone("TZ", "JST-9");
    app.config().setString("synctask.backup.interval", "1");
    app.config().setString("synctask.process", "1");
    Poco::AutoPtr<MainTask> task(new MainTask);
    task->setClock(fixedClock(utcSeconds(2026, 3, 10, 1, 30, 0)));
    start(task);
    EXPECT_TRUE(eventually([&] { return app.log().count("END BACKUP", Poco::Message::PRIO_TRACE) == 2; }));
    stop();
    EXPECT_EQ(app.log().count("START BACKUP", Poco::Message::PRIO_TRACE), 2);
    EXPECT_TRUE(app.log().contains("BACKUP DATE [2026-03-10T01:00:00+09:00] INTERVAL [3600000]"));
}

TEST_F(MainTaskTest, BackupCanBeSwitchedOff)
{
    app.config().setString("synctask.backup.enable", "false");
    start(Poco::AutoPtr<MainTask>(new MainTask));
    stop();
    EXPECT_EQ(app.log().count("BACKUP DISABLE!!", Poco::Message::PRIO_TRACE), 1);
}

TEST_F(MainTaskTest, IdsQueuedBeforeTheStopAreProcessedFirst)
{
    app.config().setString("synctask.process", "1");
    std::mutex mutex;
    std::vector<int> processed;
    Poco::AutoPtr<StandInTask> task(new StandInTask);
    task->onUser = [&](int id) {
        std::this_thread::sleep_for(80ms);
        std::lock_guard<std::mutex> guard(mutex);
        processed.push_back(id);
    };
    start(task.cast<MainTask>());
    for (int id = 1; id <= 10; ++id) {
        task->queue().enqueueUser(Poco::AutoPtr<Poco::Notification>(new ProcessNotification(id)));
    }
    // Past the idle loop's 100 ms check, the task waits for the queue to drain before it looks again.
    std::this_thread::sleep_for(250ms);
    stop();
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(processed, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(MainTaskTest, StopIsReachedWhenEveryWorkerHasEndedWithIdsStillQueued)
{
    Poco::AutoPtr<StandInTask> task(new StandInTask);
    task->workersEndAtOnce = true;
    start(task.cast<MainTask>());
    for (int id = 1; id <= 3; ++id) {
        task->queue().enqueueUser(Poco::AutoPtr<Poco::Notification>(new ProcessNotification(id)));
    }
    std::this_thread::sleep_for(250ms);
    stop();
    EXPECT_FALSE(task->queue().empty());
}

TEST_F(MainTaskTest, AnExceptionThatEndsTheTaskAtItsStartIsLoggedAtCriticalPriority)
{
    // A regular file where the users tree should be: clearing the user locks at start fails.
    fs::remove_all(home.path() / "torvik" / "data" / "users");
    std::ofstream(fs::path(home.path() / "torvik" / "data" / "users").string()) << "not a directory";
    MainTask task;
    EXPECT_ANY_THROW(task.runTask());
    int criticals = 0;
    for (const auto& line : app.log().snapshot()) {
        EXPECT_NE(line.priority, Poco::Message::PRIO_ERROR) << line.text;
        if (line.priority == Poco::Message::PRIO_CRITICAL) {
            ++criticals;
            EXPECT_NE(line.text.find("users"), std::string::npos) << line.text;
        }
    }
    EXPECT_EQ(criticals, 1);
    EXPECT_FALSE(app.log().containsPrefix("Check Trigger"));
}

// A failure once the timer and the workers run: the exception leaves the task only after the stop sequence, in
// its order (the jobs cancelled before the workers are woken, every worker ended), with its text at critical
// priority.
TEST_F(MainTaskTest, AnExceptionAfterTheStartStopsTheTimerAndTheWorkersInOrder)
{
    Poco::AutoPtr<FailingTask> task(new FailingTask);
    EXPECT_THROW(task->runTask(), Poco::IOException);
    EXPECT_EQ(task->workerEnds(), (std::vector<bool>{true, true, true}));
    ASSERT_EQ(task->jobs().size(), 2u);
    for (const auto& job : task->jobs()) EXPECT_TRUE(job->isCancelled());
    EXPECT_EQ(app.log().count("I/O error: no room for the backup job", Poco::Message::PRIO_CRITICAL), 1);
    EXPECT_FALSE(app.log().containsPrefix("BACKUP DATE"));
}

TEST_F(MainTaskTest, AJobThatFailsIsLoggedAtErrorPriorityAndRunsAgain)
{
    ServiceErrorHandler handler;
    ScopedErrorHandler installed(handler);
    app.config().setString("synctask.process", "1");
    start(Poco::AutoPtr<MainTask>(new MainTask));
    {
        // Another program replaces the users table by one the trigger check cannot read.
        Database db(usersDatabasePath(home.path()));
        db.exec("DROP TABLE users");
        db.exec("CREATE TABLE users (x INTEGER)");
    }
    auto failures = [&] {
        int n = 0;
        for (const auto& line : app.log().snapshot()) {
            n += line.priority == Poco::Message::PRIO_ERROR && line.text.find("status") != std::string::npos;
        }
        return n;
    };
    EXPECT_TRUE(eventually([&] { return failures() >= 2; }));
    stop();
    EXPECT_EQ(app.log().count("ERROR GETTING NOTIFICATION FROM QUEUE.", Poco::Message::PRIO_ERROR), 1);
}
