// The data-access base: opening, the table check, transactions, and the retry policy against a second
// connection that really holds the file locked.
#include "TestSupport.h"

#include <TorvikDB/AbstractBaseDAO.h>
#include <TorvikDB/RetryPolicy.h>
#include <TorvikDB/SqliteCursor.h>
#include <TorvikDB/SqliteException.h>
#include <TorvikDB/SqliteStatement.h>
#include <TorvikDB/UsersDAO.h>

#include <fstream>
#include <type_traits>

using sqlitepp::ConnectionException;
using sqlitepp::QueryException;
using Torvik::DB::AbstractBaseDAO;
using Torvik::DB::RetryPolicy;
using Torvik::DB::TransactionGuard;
using Torvik::DB::Users;
using Torvik::DB::UsersDAO;
using TorvikTest::RawDb;

// Checked at compile time, so giving UsersDAO a copy constructor or copy assignment stops this
// test file from building.
static_assert(!std::is_copy_constructible<UsersDAO>::value && !std::is_copy_assignable<UsersDAO>::value,
              "a data-access object owns its connection");

namespace {

// Each run of this statement adds exactly one row to users and leaves id to SQLite, so the tests
// can track row counts as plain numbers.
const char* const INSERT_USER =
    "INSERT INTO users(status,trigger,hv_user_id,register_datetime,update_datetime) VALUES(20,0,1,'a','b')";

// The tests read `pauses` as the list of pause numbers made between attempts, use `onPause` to act
// during a pause, and use `setAttempts` to shorten the retry loop, all taken from RetryFixture.
class DaoTest : public TorvikTest::RetryFixture {
protected:
    // The same name on each call within a test, so the DAO and every RawDb opened here meet on one
    // file.
    std::string usersPath() const { return temp.file("users"); }

    // The count comes back as text, which is why the tests compare it with strings such as "2".
    std::string countUsers(RawDb& raw) { return raw.scalar("SELECT count(*) FROM users"); }

    // Fields not set here keep the defaults of Users; the tests pass id 0 and status 20.
    Users user(int id, int status, int trigger) {
        Users u;
        u.id = id;
        u.status = status;
        u.trigger = trigger;
        u.hv_user_id = 99;
        return u;
    }
};

// The policy is one shared instance, so the test resets it before checking the defaults of 602
// attempts and a 1000 ms pause, and checks that reset restores both after they were changed.
TEST(RetryPolicyTest, DefaultsAndReset) {
    RetryPolicy& policy = RetryPolicy::instance();
    policy.reset();
    EXPECT_EQ(602, policy.getAttempts());
    EXPECT_EQ(std::chrono::milliseconds(1000), policy.getPause());
    policy.setAttempts(3);
    policy.setPause(std::chrono::milliseconds(5));
    EXPECT_EQ(3, policy.getAttempts());
    policy.reset();
    EXPECT_EQ(602, policy.getAttempts());
    EXPECT_EQ(std::chrono::milliseconds(1000), policy.getPause());
}

TEST_F(DaoTest, OpenCreatesTheTableInItsOwnTransaction) {
    UsersDAO dao;
    EXPECT_FALSE(dao.isOpen());
    dao.open(usersPath());
    EXPECT_TRUE(dao.isOpen());
    EXPECT_TRUE(dao.isTableChecked());
    EXPECT_FALSE(dao.isTransactionOpen());
    RawDb raw(usersPath());
    EXPECT_EQ("1", raw.scalar("SELECT count(*) FROM sqlite_master WHERE name='users'"));
    // The transaction is over: another program can write at once.
    EXPECT_EQ(SQLITE_OK, raw.tryExec(INSERT_USER));
}

// The first object, closed at the end of its block, creates the table. The second open then meets
// a write lock with a single attempt allowed, so passing with no pause shows it only read the
// schema.
TEST_F(DaoTest, OpenOnAFileWithTheTableOnlyReads) {
    {
        UsersDAO first;
        first.open(usersPath());
    }
    RawDb other(usersPath());
    // An immediate lock lets this DAO read but refuses any write it tries.
    other.lockImmediate();  // any write of ours would now be refused
    setAttempts(1);
    UsersDAO dao;
    EXPECT_NO_THROW(dao.open(usersPath()));
    EXPECT_TRUE(dao.isTableChecked());
    EXPECT_TRUE(pauses.empty());
    other.rollback();
}

TEST_F(DaoTest, OpenSameEmptyAndOtherPath) {
    UsersDAO dao;
    // On an object never opened, an empty path changes nothing.
    dao.open("");
    EXPECT_FALSE(dao.isOpen());
    EXPECT_EQ("", dao.getPath());

    dao.open(usersPath());
    sqlite3* first = dao.getConnection().handle();
    dao.open(usersPath());
    EXPECT_EQ(first, dao.getConnection().handle()) << "the same path keeps the connection";
    // On an open object, an empty path keeps the current path and connection.
    dao.open("");
    EXPECT_EQ(usersPath(), dao.getPath());

    std::string second = temp.file("users2");
    // A different path opens a new connection and runs the table check for that file.
    dao.open(second);
    EXPECT_EQ(second, dao.getPath());
    EXPECT_TRUE(dao.isTableChecked());
    RawDb raw(second);
    EXPECT_EQ("1", raw.scalar("SELECT count(*) FROM sqlite_master WHERE name='users'"));
}

// Without open, the object still hands out an open connection with the table present.
TEST_F(DaoTest, NeverOpenedObjectUsesAPrivateTemporaryDatabase) {
    UsersDAO dao;
    EXPECT_TRUE(dao.getConnection().isOpen());
    EXPECT_TRUE(dao.isTableChecked());
    EXPECT_TRUE(dao.tableExists("users"));
    EXPECT_EQ(0u, dao.selectUsersByStatus(0)->size());
}

// The table check runs once for each opened path. Opening the same path again does not check
// again, but moving to another path and back does.
TEST_F(DaoTest, TableCheckedOncePerOpen) {
    UsersDAO dao;
    dao.open(usersPath());
    RawDb raw(usersPath());
    raw.exec("DROP TABLE users");
    dao.open(usersPath());
    EXPECT_FALSE(dao.tableExists("users")) << "a table that vanished is not made again for the same open";
    dao.open(temp.file("other"));
    dao.open(usersPath());
    EXPECT_TRUE(dao.tableExists("users"));
}

// The directory "later" does not exist, so opening fails. The path is still kept, and each later
// use tries the open again, with no pause, until the directory appears.
TEST_F(DaoTest, FailedOpenLeavesTheObjectClosedAndTriesAgainAtNextUse) {
    std::string path = temp.file("later/users");
    UsersDAO dao;
    try {
        dao.open(path);
        FAIL();
    } catch (const ConnectionException& e) {
        EXPECT_EQ("SqliteConnection::open() : unable to open database file (file: " + path + ")", e.what());
    }
    EXPECT_TRUE(pauses.empty()) << "opening is never retried";
    EXPECT_FALSE(dao.isOpen());
    EXPECT_FALSE(dao.isTableChecked());
    EXPECT_EQ(path, dao.getPath());

    // Still missing: the next use throws at once, not after the attempts.
    EXPECT_THROW(dao.selectUsersByStatus(0), ConnectionException);
    EXPECT_THROW(dao.open(path), ConnectionException);
    EXPECT_TRUE(pauses.empty());

    boost::filesystem::create_directories(temp.path() / "later");
    EXPECT_EQ(0u, dao.selectUsersByStatus(0)->size());
    EXPECT_TRUE(dao.isTableChecked());
}

// In every case the other connection holds an exclusive lock when the operation starts, and
// onPause commits it. So exactly one attempt is refused, one pause is made, and the second attempt
// succeeds.
TEST_F(DaoTest, OneBusyAttemptThenSuccessPausesOnce) {
    UsersDAO dao;
    dao.open(usersPath());
    RawDb other(usersPath());

    struct Case {
        const char* name;
        std::function<void()> run;
    };
    // Each case takes the other connection's write lock just before the operation that must wait.
    Case cases[] = {
        {"executeStatement",
         [&] {
             other.lockExclusive();
             EXPECT_EQ(0, dao.executeStatement(INSERT_USER));
         }},
        {"stepWithRetry",
         [&] {
             std::unique_ptr<sqlitepp::SqliteStatement> statement = dao.createStatement(INSERT_USER);
             other.lockExclusive();
             EXPECT_EQ(SQLITE_DONE, dao.stepWithRetry(*statement));
         }},
        {"saveUsers in a transaction",
         [&] {
             dao.beginTransaction();
             other.lockExclusive();
             dao.saveUsers(user(0, 20, 0));
             dao.endTransaction();
         }},
        {"cursor's first step",
         [&] {
             other.lockExclusive();
             EXPECT_EQ(3u, dao.selectUsersByStatus(0)->size());
         }},
    };
    // Three cases each insert a row and the cursor case inserts none. The count runs 1, 2, 3, 3,
    // and the cursor therefore finds 3 rows.
    int rows = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.clear();
        // Set again for each case, so every case's first pause releases the lock it took.
        onPause = [&](int) { other.commit(); };
        c.run();
        EXPECT_EQ(std::vector<int>{1}, pauses);
        if (std::string(c.name) != "cursor's first step") {
            ++rows;
        }
        EXPECT_EQ(std::to_string(rows), countUsers(other));
    }
}

// The lock is never released, so all 602 attempts are made, with pauses numbered 1 to 601, first
// for a statement step and then for a cursor.
TEST_F(DaoTest, PermanentBusyMakesEveryAttemptThenThrows) {
    UsersDAO dao;
    dao.open(usersPath());
    RawDb other(usersPath());
    std::unique_ptr<sqlitepp::SqliteStatement> statement = dao.createStatement(INSERT_USER);
    other.lockExclusive();
    try {
        dao.stepWithRetry(*statement);
        FAIL();
    } catch (const QueryException& e) {
        EXPECT_EQ("SqliteStatement::checkResult() : database is locked" + TorvikTest::namingFile(usersPath()), e.what());
        EXPECT_EQ(SQLITE_BUSY, e.getCode());
    }
    ASSERT_EQ(601u, pauses.size()) << "602 attempts, a pause between two";
    EXPECT_EQ(1, pauses.front());
    EXPECT_EQ(601, pauses.back());

    pauses.clear();
    try {
        dao.selectUsersByStatus(0);
        FAIL();
    } catch (const QueryException& e) {
        EXPECT_EQ("SqliteCursor::checkResult() : database is locked" + TorvikTest::namingFile(usersPath()), e.what());
        EXPECT_EQ(SQLITE_BUSY, e.getCode());
    }
    EXPECT_EQ(601u, pauses.size());
    // Releases the lock so the file is usable after the test.
    other.rollback();
}

// No setAttempts here, so the default 602 attempts apply. 601 pauses show that a preparation error
// which waiting cannot cure is still retried like a busy one.
TEST_F(DaoTest, PreparationThatAlwaysFailsIsAttemptedEveryTime) {
    UsersDAO dao;
    dao.open(usersPath());
    try {
        dao.createStatement("SELECT * FROM nothere");
        FAIL();
    } catch (const QueryException& e) {
        EXPECT_EQ("SqliteConnection::createStatement() : no such table: nothere" + TorvikTest::namingFile(usersPath()), e.what());
        EXPECT_EQ(SQLITE_ERROR, e.getCode());
    }
    EXPECT_EQ(601u, pauses.size());
}

// The other connection changes the schema while holding the lock and commits at the first pause.
// The already prepared statement still finishes with SQLITE_DONE after one pause.
TEST_F(DaoTest, SchemaChangeWhileWaitingIsNoFailure) {
    UsersDAO dao;
    dao.open(usersPath());
    std::unique_ptr<sqlitepp::SqliteStatement> statement = dao.createStatement(INSERT_USER);
    RawDb other(usersPath());
    other.lockExclusive();
    other.exec("CREATE INDEX users_status ON users(status)");
    onPause = [&](int) { other.commit(); };
    EXPECT_EQ(SQLITE_DONE, dao.stepWithRetry(*statement));
    EXPECT_EQ(std::vector<int>{1}, pauses);
    EXPECT_EQ("1", countUsers(other));
}

// With 2 attempts, the failing statement is tried twice with one pause. The failure then rolls
// back the whole transaction, including the row saved before it.
TEST_F(DaoTest, FailureInsideATransactionRollsItBack) {
    UsersDAO dao;
    dao.open(usersPath());
    setAttempts(2);
    dao.beginTransaction();
    dao.saveUsers(user(0, 20, 0));
    EXPECT_THROW(dao.executeStatement("INSERT INTO nothere VALUES(1)"), QueryException);
    EXPECT_FALSE(dao.isTransactionOpen());
    // A nonzero autocommit flag means the connection has no transaction open.
    EXPECT_NE(0, sqlite3_get_autocommit(dao.getConnection().handle()));
    EXPECT_EQ(std::vector<int>{1}, pauses) << "the statement is retried, the rollback is not";

    RawDb other(usersPath());
    EXPECT_EQ("0", countUsers(other)) << "the row saved before the failure is gone";
    EXPECT_EQ(SQLITE_OK, other.tryExec(INSERT_USER)) << "no lock is left behind";

    dao.beginTransaction();
    dao.saveUsers(user(0, 20, 0));
    dao.endTransaction();
    // Two rows: the other connection's insert and the row from this new transaction.
    EXPECT_EQ("2", countUsers(other));
}

// With 3 attempts, the commit keeps failing while the other connection holds a read in progress.
// endTransaction throws after rolling back, and the saved row is gone.
TEST_F(DaoTest, FailingEndRollsBack) {
    UsersDAO dao;
    dao.open(usersPath());
    RawDb other(usersPath());
    setAttempts(3);
    dao.beginTransaction();
    dao.saveUsers(user(0, 20, 0));
    {
        // A reader in the middle of its rows keeps the commit from getting its exclusive lock.
        std::unique_ptr<sqlitepp::SqliteStatement> reading = nullptr;
        sqlite3_stmt* stmt = nullptr;
        // Stepping once and not finalizing keeps the other connection's shared lock until
        // finalize.
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(other.handle(), "SELECT * FROM sqlite_master", -1, &stmt, nullptr));
        ASSERT_EQ(SQLITE_ROW, sqlite3_step(stmt));
        EXPECT_THROW(dao.endTransaction(), QueryException);
        sqlite3_finalize(stmt);
    }
    EXPECT_FALSE(dao.isTransactionOpen());
    EXPECT_EQ("0", countUsers(other));
    EXPECT_EQ(SQLITE_OK, other.tryExec(INSERT_USER));
}

// A guard leaving its scope through an exception without commit rolls back and leaves no lock.
// commit() keeps the writes.
TEST_F(DaoTest, TransactionGuardRollsBackWhenTheScopeFails) {
    UsersDAO dao;
    dao.open(usersPath());
    RawDb other(usersPath());
    try {
        TransactionGuard transaction(dao);
        dao.saveUsers(user(0, 20, 0));
        throw std::runtime_error("caller failed after the save");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(dao.isTransactionOpen());
    EXPECT_EQ("0", countUsers(other));
    EXPECT_EQ(SQLITE_OK, other.tryExec(INSERT_USER));
    {
        TransactionGuard transaction(dao);
        dao.saveUsers(user(0, 20, 0));
        transaction.commit();
    }
    // Two rows: the other connection's insert and the committed guarded save.
    EXPECT_EQ("2", countUsers(other));
}

TEST_F(DaoTest, BeginInsideAHealthyTransactionFailsAtOnceAndKeepsTheCallersWrites) {
    UsersDAO dao;
    dao.open(usersPath());
    dao.beginTransaction();
    dao.saveUsers(user(0, 20, 0));
    // A failure the object never sees (a bind) leaves the transaction healthy: nothing of it is discarded.
    std::unique_ptr<sqlitepp::SqliteStatement> statement = dao.createStatement("SELECT ?");
    // A one-parameter statement has no index 5, so the bind fails inside the statement and the DAO
    // does not see it.
    EXPECT_THROW(statement->bindInt(5, 1), QueryException);
    statement.reset();
    try {
        // A nested begin fails at once, with no pause, and leaves the existing transaction and its
        // writes in place.
        dao.beginTransaction();
        FAIL();
    } catch (const QueryException& e) {
        EXPECT_EQ("SqliteConnection::executeStatement() : cannot start a transaction within a transaction" +
                      TorvikTest::namingFile(usersPath()),
                  e.what());
        EXPECT_EQ(SQLITE_ERROR, e.getCode());
    }
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(dao.isTransactionOpen());
    dao.saveUsers(user(0, 20, 0));
    dao.endTransaction();
    RawDb other(usersPath());
    EXPECT_EQ("2", countUsers(other)) << "both writes of the transaction are committed";
}

// The file already has a table, and the other connection's immediate lock refuses the DAO's table
// creation. With 3 attempts there are 2 pauses. The object stays open and unchecked, holding no
// transaction and no lock.
TEST_F(DaoTest, FailedTableCreationIsRolledBackAndMadeAgainAtNextUse) {
    RawDb other(usersPath());
    other.exec("CREATE TABLE unrelated(x)");
    other.lockImmediate();  // readers welcome, writers refused
    setAttempts(3);
    UsersDAO dao;
    try {
        dao.open(usersPath());
        FAIL();
    } catch (const QueryException& e) {
        EXPECT_EQ("SqliteConnection::executeStatement() : database is locked" + TorvikTest::namingFile(usersPath()), e.what());
    }
    EXPECT_EQ(2u, pauses.size());
    EXPECT_TRUE(dao.isOpen());
    EXPECT_FALSE(dao.isTableChecked());
    EXPECT_FALSE(dao.isTransactionOpen());
    other.rollback();
    {
        RawDb third(usersPath());
        EXPECT_EQ(SQLITE_OK, third.tryExec("BEGIN EXCLUSIVE")) << "the object holds no lock";
        third.rollback();
    }

    // After the lock is released, the next use creates the table and marks it checked.
    EXPECT_EQ(0u, dao.selectUsersByStatus(0)->size());
    EXPECT_TRUE(dao.isTableChecked());
    EXPECT_EQ("1", other.scalar("SELECT count(*) FROM sqlite_master WHERE name='users'"));
}

// The other connection creates users inside its locked transaction and commits at the first pause,
// so the DAO's creation, retried once, finds the table present and does not fail.
TEST_F(DaoTest, TableCreatedMeanwhileByAnotherProgramIsNoError) {
    RawDb other(usersPath());
    other.exec("CREATE TABLE unrelated(x)");
    other.lockImmediate();
    UsersDAO reference;
    // An object never opened is used only for its table definition text.
    other.exec(reference.getCreateTableSql());
    onPause = [&](int) {
        // Commits only while a transaction is still open, so later pauses, if any, do nothing.
        if (!sqlite3_get_autocommit(other.handle())) {
            other.commit();
        }
    };
    UsersDAO dao;
    EXPECT_NO_THROW(dao.open(usersPath()));
    EXPECT_EQ(std::vector<int>{1}, pauses) << "the refused creation waits once, then finds the table";
    EXPECT_TRUE(dao.isTableChecked());
    EXPECT_FALSE(dao.isTransactionOpen());
    EXPECT_EQ(SQLITE_OK, other.tryExec(INSERT_USER));
}

}  // namespace
