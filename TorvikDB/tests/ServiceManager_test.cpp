/*
 * Checks the process-wide serviceManager's userService. getUsers must create and open the users
 * register and filter its rows, and getCalendarDAO must hand back one DAO reopened per user. The
 * service mutex must serialise callers and be released after a failure, and reset and
 * setEnvironment are checked as well. Rows are written through a separate SQLite connection with
 * execute, so they can only be added after getUsers has created the register's file and table.
 * HomeTest resets the manager before and after each test, so no database stays open from one test
 * to the next.
 */
#include "TempHome.h"
#include "TorvikDB/PathKind.h"
#include "TorvikDB/RetryPolicy.h"
#include "TorvikDB/ServiceManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace torvik_test;
using Torvik::Service::ServiceManager;
using Torvik::Service::serviceManager;

namespace {

// Adds helpers for the users register at TEMP/home/torvik/data/users/users.
class UserServiceTest : public HomeTest {
protected:
    fs::path usersDb() const { return users() / "users"; }
    // Inserts a row with the given id and status through its own connection. The users table must
    // already exist, which is why every test using this calls getUsers first.
    void insertUser(int id, int status) {
        execute(usersDb(), "INSERT INTO users(id,status,trigger,hv_user_id,register_datetime,update_datetime) "
                           "VALUES(" + std::to_string(id) + "," + std::to_string(status) +
                               ",0,1,'2026-01-01 00:00:00','2026-01-01 00:00:00')");
    }
};

TEST_F(UserServiceTest, GetUsersOnAnEmptyHomeCreatesTheRegisterAndReturnsAnEmptyList) {
    Torvik::DB::UsersListPtr list = serviceManager.userService.getUsers();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
    ASSERT_TRUE(fs::is_regular_file(usersDb()));
    EXPECT_EQ(1u, queryRows(usersDb(), "SELECT name FROM sqlite_master WHERE type='table' AND name='users'").size());
}

// Statuses -1 and -20 are left out, while 0 and 20 stay, so the filter keeps status 0 and above.
TEST_F(UserServiceTest, GetUsersLeavesOutStatusesBelowZero) {
    serviceManager.userService.getUsers();
    insertUser(1, -1);
    insertUser(2, 0);
    insertUser(3, 20);
    insertUser(4, -20);
    Torvik::DB::UsersListPtr list = serviceManager.userService.getUsers();
    std::vector<int> ids;
    for (const Torvik::DB::Users& user : *list) ids.push_back(user.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<int>{2, 3}), ids);
}

TEST_F(UserServiceTest, GetCalendarDAOReopensTheOneMemberOnEachUsersFile) {
    // The service mutex is held across both calls and every read through the returned references,
    // so no other caller can reopen the DAO in between.
    clx::unique_lock lock(serviceManager.userService.mutex);
    Torvik::DB::CalendarDAO& first = serviceManager.userService.getCalendarDAO(7);
    const fs::path seven = users() / "7" / "calendar";
    EXPECT_TRUE(fs::is_regular_file(seven));
    EXPECT_EQ(seven.string(), first.getPath());
    execute(users() / "7" / "calendar",
            "INSERT INTO calendar(status,users_id,data) VALUES(0,7,'BEGIN:VCALENDAR')");
    EXPECT_EQ("BEGIN:VCALENDAR", first.selectByUsersId(7)->data);

    Torvik::DB::CalendarDAO& second = serviceManager.userService.getCalendarDAO(8);
    // Both calls return the same object: a single member reopened on the requested user's file,
    // not one DAO per user.
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(fs::is_regular_file(users() / "8" / "calendar"));
    // A reference kept from the first call now reads user 8's file.
    EXPECT_EQ(0, first.selectByUsersId(7)->id);
}

// A regular file in place of data makes getUsers throw. Removing the file lets the next call
// succeed, so a hang in the other thread can only come from the mutex.
TEST_F(UserServiceTest, AFailedGetUsersReleasesTheMutexForTheNextCaller) {
    fs::create_directories(base());
    writeFile(base() / "data");
    EXPECT_THROW(serviceManager.userService.getUsers(), fs::filesystem_error);
    fs::remove(base() / "data");

    // Another thread must get through; the mutex is recursive, so this thread could not tell.
    std::packaged_task<size_t()> task([] { return serviceManager.userService.getUsers()->size(); });
    std::future<size_t> result = task.get_future();
    std::thread other(std::move(task));
    // Waits at most ten seconds. On timeout the thread is detached, so the test reports the
    // failure instead of blocking in join.
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        other.detach();
        FAIL() << "the mutex stayed held after the failure";
    }
    other.join();
    EXPECT_EQ(0u, result.get());
}

// Eight threads call getUsers twenty times each, and all 160 calls must see exactly the one user.
TEST_F(UserServiceTest, ConcurrentCallersAreServedOneAfterTheOther) {
    serviceManager.userService.getUsers();
    insertUser(1, 20);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 20; ++j)
                if (serviceManager.userService.getUsers()->size() == 1) ++ok;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(160, ok.load());
}

TEST_F(UserServiceTest, GetUsersWaitsForAThreadThatHoldsTheServicesMutex) {
    serviceManager.userService.getUsers();
    insertUser(1, 20);
    std::atomic<bool> done{false};
    std::thread other;
    {
        // The holder works on the service's objects as the jobs do: here it has the register open on another
        // file, which a getUsers that did not wait would read or reopen underneath it.
        clx::unique_lock lock(serviceManager.userService.mutex);
        serviceManager.userService.usersDAO.open((temp_.path() / "elsewhere").string());
        other = std::thread([&] {
            serviceManager.userService.getUsers();
            done = true;
        });
        // Gives the other thread 300 ms to reach getUsers. It must still be waiting, and the
        // register must still be open on the holder's file.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(done.load()) << "getUsers ran while another thread held the mutex";
        EXPECT_EQ((temp_.path() / "elsewhere").string(), serviceManager.userService.usersDAO.getPath());
    }
    // Leaving the block released the mutex, so the other thread can finish.
    other.join();
    EXPECT_TRUE(done.load());
}

// After SetUp the home must still be empty. reset must close the register, clear both environment
// texts, set the log service's current user id to -1 and bring the RetryPolicy attempts back to
// the default; the attempts are set to 3 first so the reset is visible.
TEST_F(HomeTest, ConstructionOpensNothingAndResetClosesEverything) {
    EXPECT_TRUE(fs::is_empty(home()));
    serviceManager.userService.getUsers();
    EXPECT_TRUE(serviceManager.userService.usersDAO.isOpen());
    Torvik::DB::RetryPolicy::instance().setAttempts(3);

    ServiceManager::reset();
    EXPECT_FALSE(serviceManager.userService.usersDAO.isOpen());
    EXPECT_EQ("", serviceManager.userService.usersDAO.getPath());
    EXPECT_EQ("", serviceManager.homeDirectory);
    EXPECT_EQ("", serviceManager.processName);
    EXPECT_EQ(-1, serviceManager.logService.getCurrentUserId());
    EXPECT_EQ(Torvik::DB::RetryPolicy::DEFAULT_ATTEMPTS, Torvik::DB::RetryPolicy::instance().getAttempts());
}

TEST_F(HomeTest, SetEnvironmentStoresBothTexts) {
    ServiceManager::setEnvironment("/srv/hovantas", "torvik_qyx_srv");
    EXPECT_EQ("/srv/hovantas", serviceManager.homeDirectory);
    EXPECT_EQ("torvik_qyx_srv", serviceManager.processName);
}

}  // namespace
