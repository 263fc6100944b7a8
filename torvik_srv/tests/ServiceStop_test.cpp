// The real program with the retry policy at its defaults (602 attempts a second apart): a termination signal
// while it waits for a database that another program holds locked ends it within seconds, while a reader of a
// moment at the stop costs neither the stop record nor a queued user's run; faults of the schema that no wait
// can mend are reported at once; and a users register that reads but refuses writes, as for a service that
// runs as another account than the register's owner, does not run a user's companions at every check, and
// its held users run once the register is given to the service's account, without a restart.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>

#include "ServiceProcess.h"
#include "WorkerTestSupport.h"

using namespace std::chrono_literals;
namespace fs = boost::filesystem;
using TorvikSrvTest::Database;
using TorvikSrvTest::Installation;
using TorvikTest::FakeCompanions;

namespace {

// Far below the retry policy's ten minutes, far above what an orderly stop takes on a loaded machine.
constexpr auto WITHIN_SECONDS = 15s;

const std::string START_RECORD = "10000001|service starting up.|NULL|torvik_qyx_srv|10|30|30";
const std::string STOP_RECORD = "10000002|server shutting down.|NULL|torvik_qyx_srv|10|30|30";

const std::string LOG_TABLE =
    "CREATE TABLE log (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, user_id INTEGER, type INTEGER "
    "DEFAULT 0, level INTEGER DEFAULT 0, code TEXT, message TEXT, register_datetime TEXT NOT NULL, update_datetime "
    "TEXT NOT NULL, process TEXT, line INTEGER, file TEXT, function TEXT, version_no INTEGER DEFAULT 1)";

class ServiceStopTest : public ::testing::Test {
protected:
    ServiceStopTest() : companions(inst.bin) {}

    ~ServiceStopTest() override
    {
        if (HasFailure()) {
            for (const std::string& line : inst.serviceLines()) std::cerr << "  log: " << line << "\n";
        }
    }

    fs::path usersFile() const { return TorvikSrvTest::usersDatabasePath(inst.home); }
    fs::path userLog(int userId) const
    {
        return inst.home / "torvik" / "data" / "log" / TorvikSrvTest::currentMonth() / std::to_string(userId);
    }

    // The installation without data or log of an earlier case, set up by `prepare`.
    void freshInstallation(const std::function<void()>& prepare)
    {
        fs::remove_all(inst.home / "torvik" / "data");
        fs::remove(inst.logFile);
        inst.configure({"synctask.backup.enable = false"});
        prepare();
    }

    void addUsers(const std::vector<int>& ids, int trigger)
    {
        Database users(usersFile());
        TorvikSrvTest::createUsersTable(users);
        for (int id : ids) TorvikSrvTest::addUser(users, id, 20, trigger);
    }

    // A line of the program's log that begins with `prefix` and holds `part`.
    bool logged(const std::string& prefix, const std::string& part, std::chrono::milliseconds limit = WITHIN_SECONDS)
    {
        return TorvikSrvTest::eventually(
            [&] {
                for (const std::string& line : inst.logLines()) {
                    if (line.compare(0, prefix.size(), prefix) == 0 && line.find(part) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            limit);
    }

    int countLinesStarting(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& line : inst.logLines()) n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    // The program has met a busy `file` and pauses before trying again.
    bool waitingFor(const fs::path& file)
    {
        return logged("Debug|waiting to try again: ", namingFile(file));
    }

    int stopRecords() const
    {
        const std::vector<std::string> records = inst.systemRecords();
        return static_cast<int>(std::count(records.begin(), records.end(), STOP_RECORD));
    }

    // How the program's error texts end for `file`, which must exist.
    static std::string namingFile(const fs::path& file) { return " (file: " + fs::canonical(file).string() + ")"; }

    Installation inst;
    FakeCompanions companions;
};

// A write lock on a database file, held by this process: another program to the service.
class HeldLock {
public:
    explicit HeldLock(const fs::path& file) : db(file) { db.exec("BEGIN EXCLUSIVE"); }

private:
    Database db;
};

// A read of a log database that lasts while the object lives: another program that reads the records keeps
// every writer from committing.
class HeldRead {
public:
    explicit HeldRead(const fs::path& file) : db(file)
    {
        db.exec("BEGIN");
        db.rows("SELECT count(*) FROM log");
    }

private:
    Database db;
};

int compareBytes(void*, int leftLength, const void* left, int rightLength, const void* right)
{
    const int order = std::memcmp(left, right, static_cast<size_t>(std::min(leftLength, rightLength)));
    return order != 0 ? order : leftLength - rightLength;
}

}  // namespace

// Each database that the program may be waiting for when the termination signal comes, locked for longer than
// any stop may take: it ends within seconds, with 70 where the start could not be completed, with 0 where a
// user's run failed; the reason logged names the database.
TEST_F(ServiceStopTest, ATerminationSignalEndsEveryWaitForALockedDatabaseWithinSeconds)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        fs::path locked;
        std::string waitingAfter;  // the log line after which the program waits for the database
        int exitCode;
        std::string failure;  // the start of the log line that gives the reason
    };
    const std::string settingsEnd = "Information|synctask.removePassingFiles.backupSurvivalDay = 30";
    const Case cases[] = {
        {"the users database, at the start", [&] { addUsers({1}, 0); }, usersFile(), settingsEnd, 70,
         "Critical|"},
        {"the system log database, at the start record",
         [&] {
             Database system(inst.systemLogDatabase());
             system.exec(LOG_TABLE);
         },
         inst.systemLogDatabase(), "Debug|lock file: ", 70, ""},
        {"a user's log database, in a worker",
         [&] {
             addUsers({7}, 10);
             Database user(userLog(7));
             user.exec(LOG_TABLE);
         },
         userLog(7), "Trace|START PROC ID 7", 0, "Error|ERROR PROC ID 7 : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshInstallation(c.prepare);
        HeldLock lock(c.locked);
        auto run = inst.start();
        ASSERT_TRUE(logged(c.waitingAfter, ""));
        ASSERT_TRUE(waitingFor(c.locked));
        run->signal(SIGTERM);
        EXPECT_EQ(c.exitCode, run->wait(WITHIN_SECONDS));
        EXPECT_TRUE(logged(c.failure, "database is locked" + namingFile(c.locked), 0ms)) << "the reason is logged";
        EXPECT_TRUE(companions.runs().empty());
    }
}

// Faults of the schema that another program made: no wait mends them, so the program reports each at once,
// with SQLite's reason: at the start with 70, while running as the failure of that check or user.
TEST_F(ServiceStopTest, SchemaFaultsAreReportedAtOnceWithTheirReason)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string prefix;  // the log line that reports it
        std::string reason;
        int exitCode;  // -1: the program runs on until it is stopped
        std::vector<std::string> eachOnce;  // log lines, by their start, that the fault gives exactly once
    };
    const Case cases[] = {
        {"the users table is a view",
         [&] {
             Database users(usersFile());
             users.exec("CREATE TABLE kept (id INTEGER PRIMARY KEY, status INTEGER, trigger INTEGER, hv_user_id "
                        "INTEGER, register_datetime TEXT, update_datetime TEXT, version_no INTEGER)");
             users.exec("CREATE VIEW users AS SELECT * FROM kept");
         },
         "Critical|", "view users already exists", 70, {}},
        {"update_datetime with a collation the program does not have",
         [&] {
             fs::create_directories(usersFile().parent_path());
             sqlite3* db = nullptr;
             ASSERT_EQ(SQLITE_OK, sqlite3_open(usersFile().c_str(), &db));
             sqlite3_create_collation(db, "HOVANTA_TIME", SQLITE_UTF8, nullptr, compareBytes);
             EXPECT_EQ(SQLITE_OK,
                       sqlite3_exec(db,
                                    "CREATE TABLE users (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, "
                                    "trigger INTEGER NOT NULL DEFAULT 0, hv_user_id INTEGER NOT NULL, "
                                    "register_datetime TEXT NOT NULL, update_datetime TEXT NOT NULL COLLATE "
                                    "HOVANTA_TIME, version_no INTEGER DEFAULT 1);"
                                    "INSERT INTO users VALUES(1,20,10,1,'r','2024-01-01 00:00:00',1)",
                                    nullptr, nullptr, nullptr));
             sqlite3_close(db);
         },
         "Error|", "no such collation sequence: HOVANTA_TIME", -1, {}},
        {"a trigger on users that names a missing table",
         [&] {
             addUsers({1, 2, 3}, 10);
             Database users(usersFile());
             users.exec("CREATE TRIGGER audit_users AFTER UPDATE ON users BEGIN INSERT INTO audit VALUES(new.id); END");
         },
         "Error|TRIGGER RESET ERROR ID 3 : ", "no such table: main.audit", -1,
         // Every user was handled by the first check; none waited for the one before.
         {"Error|TRIGGER RESET ERROR ID 1 : ", "Error|TRIGGER RESET ERROR ID 2 : ", "Error|TRIGGER RESET ERROR ID 3 : "}},
        {"a user's log table without a column the program writes",
         [&] {
             addUsers({7}, 10);
             Database user(userLog(7));
             std::string table = LOG_TABLE;
             table.replace(table.find(" function TEXT,"), std::strlen(" function TEXT,"), "");
             user.exec(table);
         },
         "Error|ERROR PROC ID 7 : ", "table log has no column named function", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshInstallation(c.prepare);
        auto run = inst.start();
        if (c.exitCode >= 0) {
            EXPECT_EQ(c.exitCode, run->wait(WITHIN_SECONDS));
            EXPECT_TRUE(logged(c.prefix, c.reason, 0ms));
            continue;
        }
        EXPECT_TRUE(logged(c.prefix, c.reason));
        run->signal(SIGTERM);
        EXPECT_EQ(0, run->wait(WITHIN_SECONDS));
        for (const std::string& line : c.eachOnce) EXPECT_EQ(1, countLinesStarting(line)) << line;
    }
}

namespace {

// The program runs as another account than the users register's owner, as the service unit's User= allows:
// it reads the register but may not write it. Started by `start`, which returns the running program.
struct ReadOnlyRegister {
    std::unique_ptr<TorvikSrvTest::ChildProcess> run;
    // Gives the register to the program's account, as an operator mends the permission.
    std::function<void()> giveBack;
};

ReadOnlyRegister startWithReadOnlyRegister(Installation& inst, const FakeCompanions& companions, const fs::path& file)
{
    ReadOnlyRegister result;
    std::string program = inst.program.string();
    std::vector<std::string> args;
    if (geteuid() == 0) {
        // The superuser writes any file, so the program runs as an unprivileged account that owns the
        // installation but not the register.
        const uid_t nobody = 65534;
        auto own = [&](const fs::path& top) {
            EXPECT_EQ(0, ::lchown(top.c_str(), nobody, nobody));
            for (fs::recursive_directory_iterator it(top), end; it != end; ++it) {
                EXPECT_EQ(0, ::lchown(it->path().c_str(), nobody, nobody)) << it->path();
            }
        };
        own(inst.root.path());
        own(companions.controlDirectory());
        EXPECT_EQ(0, ::chown(file.c_str(), 0, 0));
        EXPECT_EQ(0, ::chmod(file.c_str(), 0644));
        args = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
        program = "/usr/bin/setpriv";
        result.giveBack = [file, nobody] { EXPECT_EQ(0, ::chown(file.c_str(), nobody, nobody)); };
    } else {
        // Another account cannot be had; a register without write permission is refused the same way.
        EXPECT_EQ(0, ::chmod(file.c_str(), 0444));
        result.giveBack = [file] { EXPECT_EQ(0, ::chmod(file.c_str(), 0644)); };
    }
    result.run.reset(new TorvikSrvTest::ChildProcess(program, args, inst.root.path(), inst.root.path() / "run"));
    return result;
}

bool noOtherAccount() { return geteuid() == 0 && !fs::exists("/usr/bin/setpriv"); }

}  // namespace

// Each triggered user's companions run for its request, not at every check, and every user's request is
// handled: the users who ask while the others are held are queued by the checks that find them.
TEST_F(ServiceStopTest, ARegisterThatRefusesTheTriggerResetRunsNoUserAtEveryCheck)
{
    if (noOtherAccount()) GTEST_SKIP() << "running as root without setpriv: no other account to run as";
    const std::vector<int> ids = {1, 2, 3, 4, 5};
    addUsers(ids, 10);
    inst.configure({"synctask.backup.enable = false"});
    // Opened while the register may be written: it stays a writer, as another program of the installation.
    Database writer(usersFile());
    ReadOnlyRegister program = startWithReadOnlyRegister(inst, companions, usersFile());
    for (int id : ids) {
        EXPECT_TRUE(logged("Error|TRIGGER RESET ERROR ID " + std::to_string(id) + " : ", "readonly")) << id;
    }
    // Five more trigger checks, each seen by the new request it finds.
    const std::vector<int> later = {6, 7, 8, 9, 10};
    for (int id : later) {
        TorvikSrvTest::addUser(writer, id, 20, 10);
        EXPECT_TRUE(logged("Error|TRIGGER RESET ERROR ID " + std::to_string(id) + " : ", "readonly")) << id;
    }
    program.run->signal(SIGTERM);
    EXPECT_EQ(0, program.run->wait(WITHIN_SECONDS));

    for (int id : ids) {
        SCOPED_TRACE(id);
        // One chain for the request, at most one more from the interval check's first run.
        const size_t calls = companions.runsOf(id).size();
        EXPECT_GE(calls, 4u);
        EXPECT_LE(calls, 8u);
        EXPECT_EQ(1, countLinesStarting("Error|TRIGGER RESET ERROR ID " + std::to_string(id) + " : "));
    }
    for (int id : later) EXPECT_EQ(1, countLinesStarting("Error|TRIGGER RESET ERROR ID " + std::to_string(id) + " : "));
    EXPECT_EQ("10", writer.scalar("SELECT count(*) FROM users WHERE trigger=10")) << "the requests stay stored";
}

// The operator gives the register to the service's account while it runs: the next check writes the held
// users' resets and queues them, and their companions run, in the same process.
TEST_F(ServiceStopTest, HeldUsersRunOnceTheRegisterIsGivenToTheServiceWithoutARestart)
{
    if (noOtherAccount()) GTEST_SKIP() << "running as root without setpriv: no other account to run as";
    const std::vector<int> ids = {1, 2, 3};
    addUsers(ids, 10);
    inst.configure({"synctask.backup.enable = false"});
    ReadOnlyRegister program = startWithReadOnlyRegister(inst, companions, usersFile());
    for (int id : ids) {
        EXPECT_TRUE(logged("Error|TRIGGER RESET ERROR ID " + std::to_string(id) + " : ", "readonly")) << id;
    }
    program.giveBack();

    // A run of each held user begins after its reset is written, and all four of its calls are made.
    auto ranAfterItsReset = [&](int id) {
        const std::string reset = "Information|trigger reset written ID[" + std::to_string(id) + "]";
        const std::string start = "Trace|START PROC ID " + std::to_string(id);
        const std::string end = "Trace|END PROC ID " + std::to_string(id);
        const std::vector<std::string> lines = inst.logLines();
        const auto written = std::find(lines.begin(), lines.end(), reset);
        const auto started = std::find(written, lines.end(), start);
        return started != lines.end() && std::find(started, lines.end(), end) != lines.end();
    };
    for (int id : ids) EXPECT_TRUE(TorvikSrvTest::eventually([&] { return ranAfterItsReset(id); }, WITHIN_SECONDS)) << id;
    program.run->signal(SIGTERM);
    EXPECT_EQ(0, program.run->wait(WITHIN_SECONDS));

    Database users(usersFile());
    EXPECT_EQ("0", users.scalar("SELECT count(*) FROM users WHERE trigger=10")) << "every reset is written";
    for (int id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(1, countLinesStarting("Information|trigger reset written ID[" + std::to_string(id) + "]"));
        EXPECT_EQ(4u * static_cast<size_t>(countLinesStarting("Trace|START PROC ID " + std::to_string(id) + "")),
                  companions.runsOf(id).size())
            << "every run made its four calls";
    }
    const std::vector<std::string> records = inst.systemRecords();
    EXPECT_EQ(1, std::count(records.begin(), records.end(), START_RECORD)) << "no restart";
}

// Another program reads the system's log database for a moment as the termination signal comes: the stop
// record waits for it, and the program ends with 0.
TEST_F(ServiceStopTest, AReadOfTheSystemLogOfAMomentAtTheStopCostsNoStopRecord)
{
    freshInstallation([&] { addUsers({}, 0); });
    auto run = inst.start();
    ASSERT_TRUE(inst.waitUntilRunning());
    {
        HeldRead read(inst.systemLogDatabase());
        run->signal(SIGTERM);
        ASSERT_TRUE(waitingFor(inst.systemLogDatabase()));
    }
    EXPECT_EQ(0, run->wait(WITHIN_SECONDS));
    EXPECT_EQ(1, stopRecords());
}

// A user whose request was taken waits in the queue behind a running one when the termination signal comes,
// and another program reads its log database for three seconds from then on: its run waits for the read, and
// all four companion calls are made, as for the user queued after it.
TEST_F(ServiceStopTest, AReadOfAQueuedUsersLogAtTheStopCostsNoRun)
{
    freshInstallation([&] {
        addUsers({1, 2}, 10);
        Database user(userLog(2));
        user.exec(LOG_TABLE);
    });
    inst.configure({"synctask.backup.enable = false", "synctask.process = 1"});
    companions.hold("torvik_cd", 1);
    auto run = inst.start();
    ASSERT_TRUE(logged("Trace|ADD NOTIFICATION ID 2", ""));
    // The main task looks at the queue every 100 ms and drains it before it stops; a request that a later
    // check finds shows that user 2 has been waiting long enough to be seen.
    {
        Database users(usersFile());
        TorvikSrvTest::addUser(users, 3, 20, 10);
    }
    ASSERT_TRUE(logged("Trace|ADD NOTIFICATION ID 3", ""));
    {
        HeldRead read(userLog(2));
        const auto stop = std::chrono::steady_clock::now();
        run->signal(SIGTERM);
        companions.release(1);
        ASSERT_TRUE(waitingFor(userLog(2)));
        std::this_thread::sleep_until(stop + 3s);
    }
    EXPECT_EQ(0, run->wait(WITHIN_SECONDS));
    for (int id : {1, 2, 3}) EXPECT_EQ(4u, companions.runsOf(id).size()) << id;
    EXPECT_EQ(0, countLinesStarting("Error|ERROR PROC ID "));
    EXPECT_EQ(1, stopRecords());
}
