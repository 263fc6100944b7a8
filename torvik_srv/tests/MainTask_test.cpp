// The main task's life: schedules, idle loop and stop sequence, with replaceable workers in a temporary home.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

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
    StandInWorker(int number, ProcessQueue* queue, std::function<void(int)> onUser, bool endAtOnce)
        : ProcessWorker(number, queue, 0, &serviceLogger()), ownQueue(queue), onUser(std::move(onUser)),
          endAtOnce(endAtOnce)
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
    }

private:
    ProcessQueue* ownQueue;
    std::function<void(int)> onUser;
    bool endAtOnce;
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
    app.config().setString("synctask.backup.interval", "8760");
    app.config().setString("synctask.removePassingFiles.enable", "true");
    app.config().setString("synctask.process", "1");
    start(Poco::AutoPtr<MainTask>(new MainTask));
    stop();
    bool backup = false, removal = false;
    for (const auto& text : app.log().texts()) {
        if (text.rfind("BACKUP DATE [", 0) == 0) {
            backup = true;
            EXPECT_NE(text.find("] INTERVAL [31536000000]"), std::string::npos) << text;
        }
        if (text.rfind("REMOVE PASSING FILES DATE [", 0) == 0) {
            removal = true;
            EXPECT_NE(text.find("T00:00:00"), std::string::npos) << text;
            EXPECT_NE(text.find("] INTERVAL [86400000]"), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(backup);
    EXPECT_TRUE(removal);
    EXPECT_FALSE(app.log().contains("BACKUP DISABLE!!"));
    EXPECT_EQ(app.log().count("ERROR GETTING NOTIFICATION FROM QUEUE.", Poco::Message::PRIO_ERROR), 1);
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

TEST_F(MainTaskTest, AnExceptionThatEndsTheTaskIsLoggedAtErrorPriority)
{
    // A regular file where the users tree should be: clearing the user locks at start fails.
    fs::remove_all(home.path() / "torvik" / "data" / "users");
    std::ofstream(fs::path(home.path() / "torvik" / "data" / "users").string()) << "not a directory";
    MainTask task;
    EXPECT_ANY_THROW(task.runTask());
    int errors = 0;
    for (const auto& line : app.log().snapshot()) {
        if (line.priority == Poco::Message::PRIO_ERROR) {
            ++errors;
            EXPECT_NE(line.text.find("users"), std::string::npos) << line.text;
        }
    }
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(app.log().containsPrefix("Check Trigger"));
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
