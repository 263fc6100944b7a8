// The trigger check, the interval check and the clearing of user locks at start, against a real users
// database in a temporary home.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <Poco/Util/TimerTask.h>

#include "MainTask.h"
#include "ProcessNotification.h"
#include "ServiceTestSupport.h"
#include "TorvikDB/RetryPolicy.h"
#include "TorvikDB/ServiceManager.h"
#include "TorvikDB/SqliteException.h"
#include "TorvikDB/tests/ImmutableFile.h"

#include <sqlite3.h>

using namespace Torvik;
using namespace TorvikSrvTest;

namespace {

class NoTimerTask : public Poco::Util::TimerTask {
public:
    void run() override {}
};

class UserChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<Database>(usersDatabasePath(home.path()));
        createUsersTable(*db);
    }
    void TearDown() override { db.reset(); }

    std::vector<int> drain()
    {
        std::vector<int> ids;
        while (!task.queue().empty()) {
            Poco::AutoPtr<Poco::Notification> next = task.queue().waitDequeueNotification();
            ids.push_back(dynamic_cast<ProcessNotification&>(*next).userId);
        }
        return ids;
    }

    std::string cell(int id, const std::string& column)
    {
        return db->scalar("SELECT " + column + " FROM users WHERE id=" + std::to_string(id));
    }

    void runInterval()
    {
        NoTimerTask timerTask;
        task.checkInterval(timerTask);
    }

    ScratchDir home;
    StorageEnvironment storage{home.path()};
    TestApplication app;
    std::unique_ptr<Database> db;
    MainTask task;
};

}  // namespace

TEST_F(UserChecksTest, TriggerCheckQueuesRequestsOldestFirstAndResetsTheirTrigger)
{
    addUser(*db, 1, 20, 10, "2024-03-01 10:00:00");
    addUser(*db, 2, 20, 10, "2024-01-01 10:00:00");
    addUser(*db, 3, 20, 0, "2023-01-01 10:00:00");   // no request
    addUser(*db, 4, 30, 10, "2023-01-01 10:00:00");  // status above 20: the interval check's only
    addUser(*db, 5, 10, 10, "2023-01-01 10:00:00");  // below 20: never
    addUser(*db, 0, 20, 10, "2020-01-01 10:00:00");  // id 0: neither queued nor reset

    task.checkTrigger();

    EXPECT_EQ(drain(), (std::vector<int>{2, 1}));
    EXPECT_EQ(cell(1, "trigger"), "0");
    EXPECT_EQ(cell(2, "trigger"), "0");
    EXPECT_NE(cell(2, "update_datetime"), "2024-01-01 10:00:00");
    EXPECT_EQ(cell(4, "trigger"), "10");
    EXPECT_EQ(cell(5, "trigger"), "10");
    EXPECT_EQ(cell(0, "trigger"), "10");
    EXPECT_EQ(cell(0, "update_datetime"), "2020-01-01 10:00:00");
}

TEST_F(UserChecksTest, AUserStillQueuedIsNotQueuedAgainButItsTriggerIsReset)
{
    addUser(*db, 8, 20, 10);
    task.queue().enqueueUser(Poco::AutoPtr<Poco::Notification>(new ProcessNotification(8)));
    task.checkTrigger();
    EXPECT_EQ(drain(), std::vector<int>{8});
    EXPECT_EQ(cell(8, "trigger"), "0");
}

TEST_F(UserChecksTest, TriggerResetWritesNeitherStatusNorOtherColumns)
{
    addUser(*db, 6, 20, 10);
    // Another program that changes the status between the check's select and its reset must keep its
    // change: the reset may name only the trigger and the update time.
    db->exec("CREATE TRIGGER status_is_not_ours BEFORE UPDATE OF status, hv_user_id, version_no ON users "
             "BEGIN SELECT RAISE(ABORT, 'status written'); END");
    task.checkTrigger();
    EXPECT_EQ(drain(), std::vector<int>{6});
    EXPECT_EQ(cell(6, "trigger"), "0");
    EXPECT_EQ(cell(6, "status"), "20");
}

TEST_F(UserChecksTest, IntervalCheckQueuesStatusTwentyOrMoreAndChangesNoRow)
{
    addUser(*db, 1, 20, 0);
    addUser(*db, 2, 19, 10);
    addUser(*db, 3, 40, 10);
    addUser(*db, 0, 20, 0);
    addUser(*db, 4, -1, 0);
    const auto before = db->rows("SELECT * FROM users ORDER BY id");

    runInterval();

    EXPECT_EQ(drain(), (std::vector<int>{1, 3}));
    EXPECT_EQ(db->rows("SELECT * FROM users ORDER BY id"), before);
}

TEST_F(UserChecksTest, BothChecksQueueAUserOnce)
{
    addUser(*db, 9, 20, 10);
    runInterval();
    task.checkTrigger();
    EXPECT_EQ(drain(), std::vector<int>{9});
    EXPECT_EQ(app.log().count("ADD NOTIFICATION ID 9", Poco::Message::PRIO_TRACE), 1);
}

TEST_F(UserChecksTest, AfterAUserIsFinishedTheNextCheckQueuesItAgain)
{
    addUser(*db, 4, 20, 0);
    runInterval();
    EXPECT_EQ(drain(), std::vector<int>{4});
    runInterval();
    EXPECT_TRUE(drain().empty());
    task.queue().removeUser(4);
    runInterval();
    EXPECT_EQ(drain(), std::vector<int>{4});
}

TEST_F(UserChecksTest, RowsWhoseIdDoesNotFitThirtyTwoBitsAreNeverTakenForAnotherUser)
{
    // Cut to 32 bits, 4294967297 reads as 1 and 2147483648 as -2147483648.
    for (const char* id : {"4294967297", "2147483648"}) {
        db->exec(std::string("INSERT INTO users(id,status,trigger,hv_user_id,register_datetime,update_datetime) "
                             "VALUES(") + id + ",20,10,1,'2024-01-01 00:00:00','2024-01-01 00:00:00')");
    }
    addUser(*db, 1, 0, 0);
    const auto before = db->rows("SELECT * FROM users ORDER BY id");

    task.checkTrigger();
    runInterval();
    task.checkTrigger();

    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(db->rows("SELECT * FROM users ORDER BY id"), before) << "no trigger was reset, user 1's row least of all";
    for (const char* id : {"4294967297", "2147483648"}) {
        EXPECT_EQ(app.log().count(std::string("users: the row with id ") + id +
                                      " is skipped: its id does not fit a 32-bit integer",
                                  Poco::Message::PRIO_WARNING),
                  1)
            << id;
    }
}

// A register that the service may read but not write (the file could not be opened for writing): each
// requested user is queued once, its refused reset is logged once, and it is not queued again by the next
// checks, which still handle the other users. Once the file may be written again, the next check writes the
// held resets and queues those users once more, with the objects it had: no restart.
TEST_F(UserChecksTest, AResetThatCannotBeStoredHoldsOnlyThatUserBackUntilTheRegisterCanBeWritten)
{
    addUser(*db, 5, 20, 10, "2024-01-01 10:00:00");
    addUser(*db, 6, 20, 10, "2024-01-02 10:00:00");
    const fs::path file = usersDatabasePath(home.path());
    auto readOnly = std::make_unique<TorvikTest::ReadOnlyFile>(file);
    if (!readOnly->ok()) GTEST_SKIP() << "neither a file mode nor the immutable flag can make the file read-only";
    auto& usersDAO = Service::serviceManager.userService.usersDAO;
    DB::RetryPolicy::instance().reset();
    int pauses = 0;
    DB::RetryPolicy::instance().setPauseObserver([&](int) {
        ++pauses;
        DB::RetryPolicy::instance().setPause(std::chrono::milliseconds(0));
    });

    task.checkTrigger();
    EXPECT_EQ(pauses, 0);
    EXPECT_FALSE(usersDAO.isTransactionOpen());
    EXPECT_EQ(drain(), (std::vector<int>{5, 6})) << "a refused reset does not keep the check from the next user";
    EXPECT_EQ(cell(5, "trigger"), "10") << "the request stays for the next check";
    for (int id : {5, 6}) {
        EXPECT_TRUE(app.log().containsPrefix("TRIGGER RESET ERROR ID " + std::to_string(id) + " : ")) << id;
        task.queue().removeUser(id);
    }

    // The workers are done with both, and another program adds a request; the refusal goes on, and neither is
    // queued again.
    readOnly.reset();
    addUser(*db, 7, 20, 10, "2024-01-03 10:00:00");
    readOnly = std::make_unique<TorvikTest::ReadOnlyFile>(file);
    task.checkTrigger();
    task.checkTrigger();
    EXPECT_EQ(drain(), std::vector<int>{7}) << "only the new request";
    task.queue().removeUser(7);
    size_t errors = 0;
    for (const auto& text : app.log().texts()) errors += text.rfind("TRIGGER RESET ERROR ID ", 0) == 0;
    EXPECT_EQ(errors, 3u) << "each refusal is logged once";

    // The operator gives the file back: the next check writes the held resets and queues those users once more.
    readOnly.reset();
    task.checkTrigger();
    EXPECT_EQ(drain(), (std::vector<int>{5, 6, 7}));
    for (int id : {5, 6, 7}) {
        EXPECT_EQ(cell(id, "trigger"), "0") << id;
        EXPECT_EQ(app.log().count("trigger reset written ID[" + std::to_string(id) + "]", Poco::Message::PRIO_INFORMATION),
                  1)
            << id;
    }
    task.checkTrigger();
    EXPECT_EQ(drain(), std::vector<int>{});
    EXPECT_EQ(pauses, 0);
}

// After the stop request the checks queue nobody, so the stop is not drawn out by users queued after it, and
// the requests stay in the register for the next start.
TEST_F(UserChecksTest, AfterTheStopRequestNoCheckQueuesAUser)
{
    addUser(*db, 1, 20, 10);
    addUser(*db, 2, 30, 0);
    task.cancel();
    task.checkTrigger();
    runInterval();
    EXPECT_EQ(drain(), std::vector<int>{});
    EXPECT_EQ(task.queue().queuedIds(), std::vector<int>{});
    EXPECT_EQ(cell(1, "trigger"), "10");
}

TEST_F(UserChecksTest, ReleaseAllUserLocksClearsEveryRegisteredUsersLockWhoeverHoldsIt)
{
    const fs::path users = home.path() / "torvik" / "data" / "users";
    addUser(*db, 1, 0, 0);
    addUser(*db, 2, 20, 0);
    addUser(*db, 3, 5, 0);
    addUser(*db, 4, -1, 0);  // not registered for the service: its lock stays
    fs::create_directories(users / "1.lock" / "B");
    fs::create_directories(users / "2.lock" / "A");
    fs::create_directories(users / "3.lock");
    fs::create_directories(users / "4.lock" / "B");
    fs::create_directories(users / "77.lock" / "A");  // no such user

    task.releaseAllUserLocks();

    EXPECT_FALSE(fs::exists(users / "1.lock"));
    EXPECT_FALSE(fs::exists(users / "2.lock"));
    EXPECT_FALSE(fs::exists(users / "3.lock"));
    EXPECT_TRUE(fs::exists(users / "4.lock" / "B"));
    EXPECT_TRUE(fs::exists(users / "77.lock" / "A"));
    EXPECT_EQ(app.log().count("user is locking B ID[1]", Poco::Message::PRIO_TRACE), 1);
    EXPECT_EQ(app.log().count("user is locking A ID[2]", Poco::Message::PRIO_TRACE), 1);
    EXPECT_FALSE(app.log().containsPrefix("user is locking A ID[3]"));
}
