#include "ProcessNotification.h"
#include "ProcessQueue.h"
#include "ProcessWorker.h"
#include "Undeletable.h"
#include "WorkerTestSupport.h"

#include <gtest/gtest.h>

#include <Poco/Thread.h>

#include <cctype>
#include <ctime>
#include <memory>
#include <set>

#include "TorvikDB/PathKind.h"

using namespace TorvikTest;
using Poco::Message;
using Torvik::ProcessNotification;
using Torvik::ProcessQueue;
using Torvik::ProcessWorker;

namespace {

// Literal names: constants of another library need not be initialised before this file's.
const std::string CD = "torvik_cd";
const std::string HV = "torvik_hv";
const Record SYNC_START{"10000101", "hovanta's sync start."};
const Record SYNC_END{"10000102", "hovanta's sync end."};
const Record SYNC_LOCKED{"10000103", "user data is locked. sync process skip!"};

// Workers on their own threads against a real queue and a real home directory.
class WorkerTest : public ::testing::Test {
protected:
    explicit WorkerTest(const std::string& homeLabel = "torvik-home")
        : home(homeLabel), companions(home.bin()) {}

    ~WorkerTest() override { stopWorkers(); }

    void startWorkers(int count) {
        for (int n = 1; n <= count; ++n) {
            Poco::AutoPtr<ProcessWorker> worker(new ProcessWorker(n, &queue, 10, log.pointer()));
            auto thread = std::make_unique<Poco::Thread>();
            thread->start(*worker);
            workers.push_back(worker);
            threads.push_back(std::move(thread));
        }
    }

    void enqueue(int userId) { queue.enqueueUser(new ProcessNotification(userId)); }

    // Waits until every queued id has been handled (removed from the list of queued ids).
    void waitIdle() {
        ASSERT_TRUE(waitFor([&] { return queue.queuedIds().empty(); })) << "ids left in work";
    }

    void stopWorkers() {
        if (threads.empty()) return;
        queue.wakeUpAll();
        for (auto& thread : threads) thread->join();
        threads.clear();
    }

    // Runs the given users through one worker to the end.
    void processAll(const std::vector<int>& userIds, int workerCount = 1) {
        startWorkers(workerCount);
        for (int id : userIds) enqueue(id);
        waitIdle();
        stopWorkers();
    }

    std::vector<std::string> expectedArguments(int userId) const {
        return {"--HOME", home.str(), "--USERS-ID", std::to_string(userId)};
    }

    std::string program(const std::string& name) const { return (home.bin() / name).string(); }

    // The lines of one user between its START and END trace, as the worker wrote them (without the queue's
    // lines of adding ids, which the enqueuing thread writes whenever it gets to it).
    std::vector<std::string> tracesOf(int userId) const {
        std::vector<std::string> all;
        for (const std::string& text : log.channel().texts()) {
            if (text.rfind("ADD NOTIFICATION ID ", 0) != 0) all.push_back(text);
        }
        auto first = std::find(all.begin(), all.end(), "START PROC ID " + std::to_string(userId));
        auto last = std::find(first, all.end(), "END PROC ID " + std::to_string(userId));
        if (first == all.end() || last == all.end()) return {};
        return std::vector<std::string>(first, last + 1);
    }

    ServiceHome home;
    FakeCompanions companions;
    CapturedLogger log;
    ProcessQueue queue;
    std::vector<Poco::AutoPtr<ProcessWorker>> workers;
    std::vector<std::unique_ptr<Poco::Thread>> threads;
};

}  // namespace

TEST_F(WorkerTest, RunsTheChainUnderTheUserLockAndRecordsIt) {
    processAll({5});

    std::vector<CompanionRun> runs = companions.runs();
    ASSERT_EQ((std::vector<std::string>{CD, HV, CD, HV}), FakeCompanions::names(runs));
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(expectedArguments(5), runs[i].arguments);
        EXPECT_EQ(home.bin().string(), runs[i].workingDirectory);
        EXPECT_TRUE(runs[i].lockEntryB) << "run " << i << " without the user's lock";
        if (i > 0) {
            EXPECT_LE(runs[i - 1].end, runs[i].start) << "runs overlap";
        }
    }
    EXPECT_EQ((std::vector<Record>{SYNC_START, SYNC_END}), monthRecords(home, 5));
    EXPECT_FALSE(boost::filesystem::exists(home.lockDir(5)));

    const std::vector<std::string> expectedTraces = {
        "START PROC ID 5",
        "rootDir [" + home.str() + "]",
        "binDir [" + home.bin().string() + "]",
        "CMD1 [" + program(CD) + "]",
        "CMD2 [" + program(HV) + "]",
        "CMD3 [" + program(CD) + "]",
        "CMD4 [" + program(HV) + "]",
        "REMOVE NOTIFICATION ID 5",
        "END PROC ID 5",
    };
    EXPECT_EQ(expectedTraces, tracesOf(5));
    for (const LogLine& line : log.channel().lines()) {
        if (line.text != "ERROR GETTING NOTIFICATION FROM QUEUE.") {
            EXPECT_EQ(Message::PRIO_TRACE, line.priority) << line;
        }
    }
}

TEST_F(WorkerTest, ANonZeroExitStopsTheChainAndStillWritesTheEndRecord) {
    struct Case {
        int userId;
        std::vector<int> cd, hv;  // exit codes of the successive runs of each program
        std::vector<std::string> expectedRuns;
        std::string expectedFailure;
    };
    const std::vector<Case> cases = {
        {11, {3}, {}, {CD}, "CMD1 ERROR [" + program(CD) + "] : 3"},
        {12, {0}, {5}, {CD, HV}, "CMD2 ERROR [" + program(HV) + "] : 5"},
        {13, {0, 7}, {0}, {CD, HV, CD}, "CMD3 ERROR [" + program(CD) + "] : 7"},
        {14, {0, 0}, {0, 255}, {CD, HV, CD, HV}, "CMD4 ERROR [" + program(HV) + "] : 255"},
        {15, {0, 0}, {0, 0}, {CD, HV, CD, HV}, ""},
    };
    std::vector<int> ids;
    for (const Case& c : cases) {
        companions.setExitSequence(CD, c.userId, c.cd);
        companions.setExitSequence(HV, c.userId, c.hv);
        ids.push_back(c.userId);
    }
    processAll(ids);

    for (const Case& c : cases) {
        SCOPED_TRACE("user " + std::to_string(c.userId));
        EXPECT_EQ(c.expectedRuns, FakeCompanions::names(companions.runsOf(c.userId)));
        EXPECT_EQ((std::vector<Record>{SYNC_START, SYNC_END}), monthRecords(home, c.userId));
        std::vector<std::string> traces = tracesOf(c.userId);
        auto failure = std::find_if(traces.begin(), traces.end(),
                                    [](const std::string& t) { return t.find(" ERROR [") != std::string::npos; });
        if (c.expectedFailure.empty()) {
            EXPECT_EQ(traces.end(), failure);
        } else {
            ASSERT_NE(traces.end(), failure);
            EXPECT_EQ(c.expectedFailure, *failure);
            // Nothing of the chain after the failure.
            EXPECT_EQ("REMOVE NOTIFICATION ID " + std::to_string(c.userId), *(failure + 1));
        }
        EXPECT_FALSE(boost::filesystem::exists(home.lockDir(c.userId)));
    }
}

TEST_F(WorkerTest, AProgramEndedByASignalCountsAsAFailure) {
    writeExecutable(home.bin() / HV, "#!/bin/sh\nkill -KILL $$\n");
    processAll({21});
    EXPECT_TRUE(log.channel().contains("CMD2 ERROR [" + program(HV) + "] : " + std::to_string(128 + 9)));
    EXPECT_EQ((std::vector<Record>{SYNC_START, SYNC_END}), monthRecords(home, 21));
}

TEST_F(WorkerTest, AMissingProgramIsLoggedWithoutEndRecordAndTheWorkerGoesOn) {
    boost::filesystem::remove(home.bin() / CD);
    startWorkers(1);
    enqueue(31);
    waitIdle();
    // The same worker takes the next user once the program is back.
    companions.install(home.bin() / CD);
    enqueue(32);
    waitIdle();
    stopWorkers();

    std::vector<LogLine> errors = log.channel().startingWith("ERROR PROC ID 31 : ");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(Message::PRIO_ERROR, errors[0].priority);
    EXPECT_NE(std::string::npos, errors[0].text.find(program(CD))) << errors[0].text;
    EXPECT_EQ((std::vector<Record>{SYNC_START}), monthRecords(home, 31));
    EXPECT_FALSE(boost::filesystem::exists(home.lockDir(31)));
    EXPECT_TRUE(log.channel().contains("END PROC ID 31"));
    EXPECT_EQ(4u, companions.runsOf(32).size());
    EXPECT_EQ((std::vector<Record>{SYNC_START, SYNC_END}), monthRecords(home, 32));
}

TEST_F(WorkerTest, MaintenanceModeSkipsUsersWithoutLockOrRecord) {
    startWorkers(1);
    boost::filesystem::path maintenance = home.bin() / ".maintenance";
    // A file or a directory of that name counts; the test is made anew for every user.
    for (int id : {41, 42, 43}) {
        boost::filesystem::remove_all(maintenance);
        if (id == 41) writeFile(maintenance, "");
        if (id == 42) boost::filesystem::create_directory(maintenance);
        boost::filesystem::remove(home.bin() / "worker_1");
        enqueue(id);
        // The status is written after the id has left the queue's list.
        EXPECT_TRUE(waitFor([&] { return readFile(home.bin() / "worker_1").size() == 19u; })) << id;
    }
    stopWorkers();

    for (int id : {41, 42}) {
        SCOPED_TRACE(id);
        EXPECT_EQ((std::vector<std::string>{"START PROC ID " + std::to_string(id), "SKIP BECAUSE MAINTENANCE MODE",
                                            "REMOVE NOTIFICATION ID " + std::to_string(id),
                                            "END PROC ID " + std::to_string(id)}),
                  tracesOf(id));
        EXPECT_TRUE(companions.runsOf(id).empty());
        EXPECT_TRUE(monthRecords(home, id).empty());
        EXPECT_FALSE(boost::filesystem::exists(home.lockDir(id)));
    }
    EXPECT_EQ(4u, companions.runsOf(43).size());
}

TEST_F(WorkerTest, ALockedUserIsSkippedAndOnlyAStaleLockIsReleased) {
    // A lock directory without an entry is taken for a leftover only once it has stayed so for longer than the
    // grace period: a younger one may be another program's lock between its directory and its entry.
    const std::string kept = "user unlock : kept, no entry for less than 30 seconds";
    struct Case {
        int userId;
        std::vector<std::string> entries;  // inside the existing lock directory
        bool aMinuteOld;                   // the lock directory's modification time set a minute back
        bool lockStays;
        std::string unlockLine;
    };
    const std::vector<Case> cases = {
        {51, {"A"}, true, true, ""},
        {52, {"B"}, true, true, ""},
        {53, {}, true, false, "user unlock : successful"},
        {54, {"other"}, true, false, "user unlock : successful"},
        {55, {}, false, true, kept},
        {56, {"other"}, false, true, kept},
    };
    std::vector<int> ids;
    for (const Case& c : cases) {
        boost::filesystem::create_directories(home.lockDir(c.userId));
        for (const std::string& entry : c.entries) boost::filesystem::create_directory(home.lockDir(c.userId) / entry);
        if (c.aMinuteOld) boost::filesystem::last_write_time(home.lockDir(c.userId), std::time(nullptr) - 60);
        ids.push_back(c.userId);
    }
    processAll(ids);

    for (const Case& c : cases) {
        SCOPED_TRACE("user " + std::to_string(c.userId));
        std::vector<std::string> expected = {"START PROC ID " + std::to_string(c.userId),
                                             "LOCKED ID " + std::to_string(c.userId)};
        if (!c.unlockLine.empty()) expected.push_back(c.unlockLine);
        expected.push_back("REMOVE NOTIFICATION ID " + std::to_string(c.userId));
        expected.push_back("END PROC ID " + std::to_string(c.userId));
        EXPECT_EQ(expected, tracesOf(c.userId));
        EXPECT_EQ((std::vector<Record>{SYNC_LOCKED}), monthRecords(home, c.userId));
        EXPECT_EQ(c.lockStays, boost::filesystem::exists(home.lockDir(c.userId)));
        for (const std::string& entry : c.entries) {
            if (c.lockStays) {
                EXPECT_TRUE(boost::filesystem::exists(home.lockDir(c.userId) / entry));
            }
        }
        EXPECT_TRUE(companions.runsOf(c.userId).empty());
    }
    for (const LogLine& line : log.channel().startingWith("user unlock : ")) {
        EXPECT_EQ(Message::PRIO_TRACE, line.priority) << line;
    }
}

TEST_F(WorkerTest, EachUnlockResultOfTheStaleLockReleaseHasItsLine) {
    struct Case {
        UnlockResult result;
        const char* text;
        Message::Priority priority;
    };
    const std::vector<Case> cases = {
        {UNLOCK_SUCCESSFUL, "user unlock : successful", Message::PRIO_TRACE},
        {UNLOCK_NOT_LOCKED, "user unlock : not locked", Message::PRIO_TRACE},
        {UNLOCK_NOT_DIRECTORY, "user unlock : not directory", Message::PRIO_TRACE},
        {UNLOCK_REMOVAL_FAILED, "user unlock : directory removal failed", Message::PRIO_ERROR},
        {static_cast<UnlockResult>(0), nullptr, Message::PRIO_TRACE},  // any other result: no line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        const Torvik::UnlockResultLine line = Torvik::unlockResultLine(c.result);
        if (c.text == nullptr) {
            EXPECT_EQ(nullptr, line.text);
            continue;
        }
        ASSERT_NE(nullptr, line.text);
        EXPECT_EQ(std::string(c.text), line.text);
        EXPECT_EQ(c.priority, line.priority);
    }
}

TEST_F(WorkerTest, AStaleLockThatIsGoneOrCannotBeRemovedIsLogged) {
    // Gone by the time the release looks: the other holder has released it meanwhile.
    Poco::AutoPtr<ProcessWorker> worker(new ProcessWorker(1, &queue, 10, log.pointer()));
    worker->releaseStaleUserLock(57);
    EXPECT_EQ((std::vector<LogLine>{{Message::PRIO_TRACE, "user unlock : not locked"}}),
              log.channel().startingWith("user unlock : "));

    // An old lock directory without an entry whose content resists removal.
    boost::filesystem::create_directories(home.lockDir(58) / "inner");
    Undeletable resisting(home.lockDir(58) / "inner");
    if (!resisting.ok()) GTEST_SKIP() << "this file system cannot protect a file";
    boost::filesystem::last_write_time(home.lockDir(58), std::time(nullptr) - 60);
    processAll({58});
    std::vector<LogLine> lines = log.channel().startingWith("user unlock : ");
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ((LogLine{Message::PRIO_ERROR, "user unlock : directory removal failed"}), lines[1]);
    EXPECT_TRUE(boost::filesystem::exists(home.lockDir(58)));
    EXPECT_TRUE(log.channel().contains("END PROC ID 58"));
}

// A failure outside the recorded run (here: taking the lock, which a regular file in the place of the lock
// directory makes throw) must not end the worker: it logs, removes the id, writes its status and goes on.
TEST_F(WorkerTest, AFailureOutsideTheRecordedRunDoesNotEndTheWorker) {
    boost::filesystem::create_directories(home.lockDir(61).parent_path());
    writeFile(home.lockDir(61), "not a directory");
    startWorkers(1);
    enqueue(61);
    // The failed user still gets its status written.
    ASSERT_TRUE(waitFor([&] { return readFile(home.bin() / "worker_1").size() == 19u; }));
    boost::filesystem::remove(home.bin() / "worker_1");
    enqueue(62);
    waitIdle();
    stopWorkers();

    std::vector<LogLine> errors = log.channel().startingWith("ERROR PROC ID 61 : ");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(Message::PRIO_ERROR, errors[0].priority);
    EXPECT_TRUE(log.channel().contains("REMOVE NOTIFICATION ID 61"));
    EXPECT_TRUE(log.channel().contains("END PROC ID 61"));
    EXPECT_TRUE(monthRecords(home, 61).empty());
    EXPECT_EQ(4u, companions.runsOf(62).size());
    EXPECT_EQ(19u, readFile(home.bin() / "worker_1").size());
    EXPECT_EQ(1, log.channel().count("ERROR GETTING NOTIFICATION FROM QUEUE."));
}

// A record that cannot be written: inside the recorded run it ends that run (no programs, lock released);
// as the "locked" record it is a failure outside the run. Either way the worker takes the next user.
TEST_F(WorkerTest, ARecordThatCannotBeWrittenIsLoggedAndTheWorkerGoesOn) {
    // A directory in the place of a user's log database makes every record for that user fail.
    for (int id : {63, 64}) {
        boost::filesystem::create_directories(home.path() / "torvik" / "data" / "log" / currentMonth() /
                                              std::to_string(id) / "in the way");
    }
    boost::filesystem::create_directories(home.lockDir(64) / "A");
    processAll({63, 64, 65});

    for (int id : {63, 64}) {
        std::vector<LogLine> errors = log.channel().startingWith("ERROR PROC ID " + std::to_string(id) + " : ");
        ASSERT_EQ(1u, errors.size()) << id;
        EXPECT_EQ(Message::PRIO_ERROR, errors[0].priority);
        EXPECT_TRUE(log.channel().contains("END PROC ID " + std::to_string(id)));
        EXPECT_TRUE(companions.runsOf(id).empty()) << id;
    }
    EXPECT_FALSE(boost::filesystem::exists(home.lockDir(63)));
    EXPECT_TRUE(boost::filesystem::exists(home.lockDir(64) / "A"));  // another holder's lock stays
    EXPECT_EQ(4u, companions.runsOf(65).size());
    EXPECT_EQ((std::vector<Record>{SYNC_START, SYNC_END}), monthRecords(home, 65));
}

// A program that does not end holds only its own worker: the other workers go on with the other users.
TEST_F(WorkerTest, AHangingProgramDelaysOnlyItsOwnWorker) {
    companions.hold(HV, 66);
    startWorkers(2);
    enqueue(66);
    ASSERT_TRUE(waitFor([&] { return log.channel().contains("CMD2 [" + program(HV) + "]"); }));
    for (int id = 67; id <= 70; ++id) enqueue(id);
    EXPECT_TRUE(waitFor([&] {
        for (int id = 67; id <= 70; ++id) {
            if (!log.channel().contains("END PROC ID " + std::to_string(id))) return false;
        }
        return true;
    }));
    EXPECT_FALSE(log.channel().contains("END PROC ID 66"));
    EXPECT_TRUE(boost::filesystem::exists(home.lockDir(66) / "B"));
    companions.release(66);
    waitIdle();
    stopWorkers();
    EXPECT_EQ(4u, companions.runsOf(66).size());
    for (int id = 67; id <= 70; ++id) EXPECT_EQ(4u, companions.runsOf(id).size()) << id;
}

namespace {

// Notes with every line whether a file exists at that moment.
class FileWatchingChannel : public Poco::Channel {
public:
    explicit FileWatchingChannel(boost::filesystem::path file) : file_(std::move(file)) {}
    void log(const Poco::Message& message) override {
        const bool exists = boost::filesystem::exists(file_);
        Poco::FastMutex::ScopedLock lock(mutex_);
        lines_.emplace_back(message.getText(), exists);
    }
    std::vector<std::pair<std::string, bool>> lines() const {
        Poco::FastMutex::ScopedLock lock(mutex_);
        return lines_;
    }

private:
    boost::filesystem::path file_;
    mutable Poco::FastMutex mutex_;
    std::vector<std::pair<std::string, bool>> lines_;
};

}  // namespace

// After each user: the id leaves the list of queued ids, then "END PROC ID", then the status file is written,
// so that a status file always tells of a user that is finished and can be queued again.
TEST_F(WorkerTest, AUserEndsWithRemovalThenEndTraceThenStatusFile) {
    const boost::filesystem::path status = home.bin() / "worker_1";
    Poco::AutoPtr<FileWatchingChannel> watching(new FileWatchingChannel(status));
    log.logger().setChannel(watching);
    startWorkers(1);
    enqueue(5);
    ASSERT_TRUE(waitFor([&] { return boost::filesystem::exists(status); }));
    stopWorkers();

    const auto lines = watching->lines();
    auto at = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](const auto& line) { return line.first == text; });
    };
    const auto removal = at("REMOVE NOTIFICATION ID 5");
    const auto end = at("END PROC ID 5");
    ASSERT_NE(lines.end(), removal);
    ASSERT_NE(lines.end(), end);
    EXPECT_LT(removal, end);
    EXPECT_FALSE(removal->second) << "status file written before the id was removed";
    EXPECT_FALSE(end->second) << "status file written before the end trace";
    EXPECT_EQ(19u, readFile(status).size());
}

TEST_F(WorkerTest, EachWorkerWritesOnlyItsOwnStatusFile) {
    companions.setSleep(CD, 0.05);
    processAll({71, 72, 73, 74}, 2);
    // "%Y-%m-%d %H:%M:%S": digits everywhere but at the separators, no line end.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    for (const char* name : {"worker_1", "worker_2"}) {
        std::string status = readFile(home.bin() / name);
        ASSERT_EQ(shape.size(), status.size()) << name;
        for (size_t i = 0; i < shape.size(); ++i) {
            if (shape[i] == 'd') {
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(status[i]))) << status;
            } else {
                EXPECT_EQ(shape[i], status[i]) << status;
            }
        }
    }
    EXPECT_FALSE(boost::filesystem::exists(home.bin() / "worker_3"));
    EXPECT_EQ(19u, Torvik::currentDateTimeString().size());
}

TEST_F(WorkerTest, AUserNeverRunsInTwoWorkersAndNoMoreWorkersRunThanThereAre) {
    companions.setSleep(HV, 0.02);
    startWorkers(3);
    // The queue admits an id again only once its worker has finished it, so re-adding ids while they are in
    // work must never let two workers have one user.
    for (int round = 0; round < 4; ++round) {
        for (int id = 81; id <= 86; ++id) enqueue(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    waitIdle();
    stopWorkers();

    std::vector<CompanionRun> runs = companions.runs();
    ASSERT_FALSE(runs.empty());
    // Per user: its runs never overlap.
    for (int id = 81; id <= 86; ++id) {
        std::vector<CompanionRun> own = companions.runsOf(id);
        EXPECT_EQ(0u, own.size() % 4) << id;
        for (size_t i = 1; i < own.size(); ++i) EXPECT_LE(own[i - 1].end, own[i].start) << "user " << id;
    }
    // At any start, at most three programs are running.
    for (const CompanionRun& run : runs) {
        int running = 0;
        for (const CompanionRun& other : runs) {
            if (other.start <= run.start && run.start < other.end) ++running;
        }
        EXPECT_LE(running, 3);
    }
    EXPECT_EQ(3, log.channel().count("ERROR GETTING NOTIFICATION FROM QUEUE."));
}

TEST_F(WorkerTest, IdleWorkersEachLogOnceAtTheStop) {
    startWorkers(4);
    stopWorkers();
    std::vector<LogLine> lines = log.channel().lines();
    ASSERT_EQ(4u, lines.size());
    for (const LogLine& line : lines) {
        EXPECT_EQ((LogLine{Message::PRIO_ERROR, "ERROR GETTING NOTIFICATION FROM QUEUE."}), line);
    }
}

namespace {

class WorkerWithBlankHomeTest : public WorkerTest {
protected:
    WorkerWithBlankHomeTest() : WorkerTest("torvik home with blanks") {}
};

}  // namespace

TEST_F(WorkerWithBlankHomeTest, TheHomeArrivesAsOneArgument) {
    ASSERT_NE(std::string::npos, home.str().find(' '));
    processAll({91});
    std::vector<CompanionRun> runs = companions.runsOf(91);
    ASSERT_EQ(4u, runs.size());
    for (const CompanionRun& run : runs) {
        EXPECT_EQ(expectedArguments(91), run.arguments);
        EXPECT_EQ(home.bin().string(), run.workingDirectory);
        EXPECT_TRUE(run.lockEntryB);
    }
}
