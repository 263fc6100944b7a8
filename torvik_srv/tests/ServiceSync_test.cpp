// The real program on a temporary installation (its home has a blank in it) with fake companion programs:
// the road of a user from the users register through the workers to the companion programs and the records.
#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include "ServiceProcess.h"
#include "WorkerTestSupport.h"

using namespace std::chrono_literals;
namespace fs = boost::filesystem;
using TorvikSrvTest::Database;
using TorvikSrvTest::Installation;
using TorvikTest::CompanionRun;
using TorvikTest::FakeCompanions;
using TorvikTest::Record;

namespace {

const std::string CD = "torvik_cd";
const std::string HV = "torvik_hv";
const Record SYNC_START{"10000101", "hovanta's sync start."};
const Record SYNC_END{"10000102", "hovanta's sync end."};

class ServiceSyncTest : public ::testing::Test {
protected:
    ServiceSyncTest() : companions(inst.bin), users(TorvikSrvTest::usersDatabasePath(inst.home)) {
        TorvikSrvTest::createUsersTable(users);
    }

    // The program's log tells what happened when a case fails.
    ~ServiceSyncTest() override {
        if (HasFailure()) {
            for (const std::string& line : inst.serviceLines()) std::cerr << "  log: " << line << "\n";
        }
    }

    void addUser(int id, int status, int trigger) { TorvikSrvTest::addUser(users, id, status, trigger); }

    std::vector<Record> records(int userId) const {
        return TorvikTest::readRecords(inst.home / "torvik" / "data" / "log" / TorvikSrvTest::currentMonth() /
                                       std::to_string(userId));
    }

    std::string program(const std::string& name) const { return (inst.bin / name).string(); }

    // Stops the program with a termination signal and expects the orderly end.
    void stop(TorvikSrvTest::ChildProcess& run) {
        run.signal(SIGTERM);
        EXPECT_EQ(0, run.wait(60s));
    }

    bool logged(const std::string& line, std::chrono::milliseconds limit = 30s) const {
        return TorvikSrvTest::eventually([&] { return inst.hasLine(line); }, limit);
    }

    Installation inst;
    FakeCompanions companions;
    Database users;
};

// Every run of a user: whole CD, HV, CD, HV chains one after the other, never two at once.
void expectWholeChains(const std::vector<CompanionRun>& runs, const std::string& userId) {
    ASSERT_FALSE(runs.empty()) << "user " << userId;
    EXPECT_EQ(0u, runs.size() % 4) << "user " << userId;
    const std::string order[] = {CD, HV, CD, HV};
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(order[i % 4], runs[i].name()) << "user " << userId << " run " << i;
        if (i > 0) {
            EXPECT_LE(runs[i - 1].end, runs[i].start) << "user " << userId << " runs overlap";
        }
    }
}

}  // namespace

TEST_F(ServiceSyncTest, ATriggeredUserGetsTheChainWithExactArgumentsAndTheTriggerIsReset) {
    inst.configure({"synctask.backup.enable = false"});
    addUser(7, 20, 10);
    addUser(8, 10, 10);  // asks, but is not marked for synchronisation
    auto run = inst.start();
    ASSERT_TRUE(logged("Trace|END PROC ID 7"));
    stop(*run);

    std::vector<CompanionRun> runs = companions.runsOf(7);
    expectWholeChains(runs, "7");
    const std::vector<std::string> expectedArguments = {"--HOME", inst.home.string(), "--USERS-ID", "7"};
    ASSERT_NE(std::string::npos, inst.home.string().find(' '));
    for (const CompanionRun& r : runs) {
        EXPECT_EQ(expectedArguments, r.arguments);
        EXPECT_EQ(inst.bin.string(), r.workingDirectory);
        EXPECT_TRUE(r.lockEntryB);
        EXPECT_EQ(program(r.name()), r.program);
        // The service blocks its termination signals in every thread; its children must not inherit that.
        EXPECT_EQ(0u, r.blockedSignals);
        EXPECT_EQ(0u, r.ignoredSignals & ~0x180000000ULL);  // glibc's own two internal signals aside
    }
    EXPECT_TRUE(companions.runsOf(8).empty());
    EXPECT_EQ("0", users.scalar("SELECT trigger FROM users WHERE id=7"));
    EXPECT_EQ("10", users.scalar("SELECT trigger FROM users WHERE id=8"));
    std::vector<Record> own = records(7);
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(SYNC_START, own[0]);
    EXPECT_EQ(SYNC_END, own[1]);
    EXPECT_FALSE(fs::exists(inst.home / "torvik" / "data" / "users" / "7.lock"));
    EXPECT_TRUE(inst.hasLine("Trace|CMD1 [" + program(CD) + "]"));
    EXPECT_TRUE(inst.hasLine("Trace|rootDir [" + inst.home.string() + "]"));
}

TEST_F(ServiceSyncTest, ANonZeroExitStopsTheChainAndStillWritesTheEndRecord) {
    inst.configure({"synctask.backup.enable = false"});
    companions.setExit(HV, 5);
    addUser(8, 20, 10);
    auto run = inst.start();
    ASSERT_TRUE(logged("Trace|END PROC ID 8"));
    stop(*run);

    std::vector<CompanionRun> runs = companions.runsOf(8);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(CD, runs[0].name());
    EXPECT_EQ(HV, runs[1].name());
    // Each chain of this user ends after its HV run.
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(i % 2 ? HV : CD, runs[i].name());
    EXPECT_TRUE(inst.hasLine("Trace|CMD2 ERROR [" + program(HV) + "] : 5"));
    EXPECT_FALSE(inst.hasLineStarting("Trace|CMD3 ["));
    std::vector<Record> own = records(8);
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(SYNC_START, own[0]);
    EXPECT_EQ(SYNC_END, own[1]);
}

TEST_F(ServiceSyncTest, AMissingCompanionIsAnErrorWithoutEndRecordAndTheServiceGoesOn) {
    inst.configure({"synctask.backup.enable = false"});
    fs::remove(inst.bin / CD);
    addUser(9, 20, 10);
    auto run = inst.start();
    ASSERT_TRUE(TorvikSrvTest::eventually([&] { return inst.hasLineStarting("Error|ERROR PROC ID 9 : "); }, 30s));
    ASSERT_TRUE(logged("Trace|END PROC ID 9"));
    // Still working: the next request of the user, once the program is back, runs it.
    companions.install(inst.bin / CD);
    ASSERT_TRUE(TorvikSrvTest::eventually([&] { return users.scalar("SELECT trigger FROM users WHERE id=9") == "0"; }));
    users.exec("UPDATE users SET trigger=10 WHERE id=9");
    ASSERT_TRUE(TorvikSrvTest::eventually([&] { return companions.runsOf(9).size() >= 4; }, 30s));
    ASSERT_TRUE(TorvikSrvTest::eventually([&] { return records(9).size() >= 3; }, 30s));
    stop(*run);

    std::vector<Record> own = records(9);
    ASSERT_GE(own.size(), 3u);
    EXPECT_EQ(SYNC_START, own[0]);
    EXPECT_EQ(SYNC_START, own[1]);  // the failed run has no end record
    EXPECT_EQ(SYNC_END, own[2]);
    EXPECT_FALSE(fs::exists(inst.home / "torvik" / "data" / "users" / "9.lock"));
}

TEST_F(ServiceSyncTest, TheMaintenanceFileSkipsUsers) {
    inst.configure({"synctask.backup.enable = false", "synctask.process = 1"});
    TorvikTest::writeFile(inst.bin / ".maintenance", "");
    addUser(10, 20, 10);
    auto run = inst.start();
    ASSERT_TRUE(logged("Trace|END PROC ID 10"));
    EXPECT_TRUE(inst.hasLine("Trace|SKIP BECAUSE MAINTENANCE MODE"));
    EXPECT_TRUE(companions.runsOf(10).empty());
    EXPECT_TRUE(records(10).empty());
    // The trigger check resets the trigger after queueing, so the skip may come first.
    EXPECT_TRUE(TorvikSrvTest::eventually([&] { return users.scalar("SELECT trigger FROM users WHERE id=10") == "0"; }));

    fs::remove(inst.bin / ".maintenance");
    users.exec("UPDATE users SET trigger=10 WHERE id=10");
    ASSERT_TRUE(TorvikSrvTest::eventually([&] { return companions.runsOf(10).size() >= 4; }, 30s));
    stop(*run);
    EXPECT_EQ(19u, TorvikTest::readFile(inst.bin / "worker_1").size());
}

TEST_F(ServiceSyncTest, NoUserRunsTwiceAtOnceAndNoMoreUsersRunThanWorkers) {
    inst.configure({"synctask.backup.enable = false", "synctask.process = 2"});
    companions.setSleep(CD, 0.1);
    for (int id = 21; id <= 26; ++id) addUser(id, 20, 10);
    auto run = inst.start();
    ASSERT_TRUE(TorvikSrvTest::eventually(
        [&] {
            for (int id = 21; id <= 26; ++id) {
                if (!inst.hasLine("Trace|END PROC ID " + std::to_string(id))) return false;
            }
            return true;
        },
        60s));
    // Ask again while they may still run: the queue admits an id only once its worker has finished it.
    for (int id = 21; id <= 26; ++id) users.exec("UPDATE users SET trigger=10 WHERE id=" + std::to_string(id));
    std::this_thread::sleep_for(1500ms);
    stop(*run);

    std::vector<CompanionRun> all = companions.runs();
    for (int id = 21; id <= 26; ++id) expectWholeChains(companions.runsOf(id), std::to_string(id));
    for (const CompanionRun& r : all) {
        std::set<std::string> running;
        for (const CompanionRun& other : all) {
            if (other.start <= r.start && r.start < other.end) running.insert(other.userId());
        }
        EXPECT_LE(running.size(), 2u);
    }
    EXPECT_FALSE(fs::exists(inst.bin / "worker_3"));
}

TEST_F(ServiceSyncTest, TheStopProcessesTheQueuedUsersFirst) {
    inst.configure({"synctask.backup.enable = false", "synctask.process = 1"});
    companions.setSleep(HV, 0.5);
    for (int id = 31; id <= 34; ++id) addUser(id, 20, 10);
    auto run = inst.start();
    // The stop comes while the one worker is busy with the first user and the others wait in the queue, queued
    // before the main task's last look at the cancel request (ids queued within its last 100 ms wait may stay).
    ASSERT_TRUE(logged("Trace|ADD NOTIFICATION ID 34"));
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(inst.hasLine("Trace|END PROC ID 31"));
    stop(*run);

    for (int id = 31; id <= 34; ++id) {
        expectWholeChains(companions.runsOf(id), std::to_string(id));
        std::vector<Record> own = records(id);
        ASSERT_FALSE(own.empty()) << id;
        ASSERT_EQ(0u, own.size() % 2) << id;
        EXPECT_EQ(SYNC_END, own.back()) << id;
    }
    // The idle worker ends once, after the last user.
    EXPECT_EQ(1, inst.countLines("Error|ERROR GETTING NOTIFICATION FROM QUEUE."));

    const std::vector<std::string> lines = inst.serviceLines();
    auto lastEnd = std::find(lines.begin(), lines.end(), "Trace|END PROC ID 34");
    auto ended = std::find(lines.begin(), lines.end(), "Error|ERROR GETTING NOTIFICATION FROM QUEUE.");
    EXPECT_LT(lastEnd - lines.begin(), ended - lines.begin());
}

TEST_F(ServiceSyncTest, AUserWhoseLogDatabaseIsGarbageIsSkippedAtOnceAndTheOthersGoOn) {
    inst.configure({"synctask.backup.enable = false", "synctask.process = 1"});
    const fs::path month = inst.home / "torvik" / "data" / "log" / TorvikSrvTest::currentMonth();
    fs::create_directories(month);
    TorvikTest::writeFile(month / "41", std::string(8192, 'g'));
    for (int id = 41; id <= 43; ++id) addUser(id, 20, 10);
    auto run = inst.start();
    // One worker takes the users in turn: the bad file must not hold it (nor the log service) for minutes.
    ASSERT_TRUE(logged("Trace|END PROC ID 43", 20s));
    EXPECT_TRUE(inst.hasLineStarting("Error|ERROR PROC ID 41 : "));
    EXPECT_TRUE(inst.hasLineStarting("Error|ERROR PROC ID 41 : SqliteConnection::createStatement() : file is not a database"));
    const auto stopping = std::chrono::steady_clock::now();
    run->signal(SIGTERM);
    EXPECT_EQ(0, run->wait(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 10s);

    EXPECT_TRUE(companions.runsOf(41).empty()) << "the user whose records cannot be written is skipped";
    EXPECT_EQ(8192u, fs::file_size(month / "41"));
    for (int id : {42, 43}) {
        expectWholeChains(companions.runsOf(id), std::to_string(id));
        // The interval check may have queued them once more.
        std::vector<Record> own = records(id);
        ASSERT_FALSE(own.empty()) << id;
        ASSERT_EQ(0u, own.size() % 2) << id;
        EXPECT_EQ(SYNC_START, own.front()) << id;
        EXPECT_EQ(SYNC_END, own.back()) << id;
    }
}
