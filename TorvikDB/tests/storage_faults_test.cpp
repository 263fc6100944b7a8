// Files and transactions as operators meet them when things go wrong: garbage, corrupt, truncated, read-only,
// vanished and full databases fail at once with the retry policy at its defaults, and what a caller is told
// about its transaction matches what the file holds.
#include "TestSupport.h"

#include <TorvikDB/AbstractBaseDAO.h>
#include <TorvikDB/Log.h>
#include <TorvikDB/LogDAO.h>
#include <TorvikDB/RetryPolicy.h>
#include <TorvikDB/SqliteException.h>
#include <TorvikDB/UsersDAO.h>

#include <boost/filesystem/fstream.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using sqlitepp::QueryException;
using Torvik::DB::RetryPolicy;
using Torvik::DB::TransactionGuard;
using Torvik::DB::Users;
using Torvik::DB::UsersDAO;
using TorvikTest::RawDb;
using TorvikTest::ReadOnlyFile;

namespace fs = boost::filesystem;

namespace {

// Leaves the retry policy at its defaults (602 attempts, one second apart) and records the pauses. Should a
// failure be retried after all, the pauses after the first are cut to nothing, so that the test fails in a
// second or two instead of hanging for ten minutes.
class DefaultPolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        RetryPolicy& policy = RetryPolicy::instance();
        policy.reset();
        policy.setPauseObserver([this](int failedAttempts) {
            pauses.push_back(failedAttempts);
            if (onPause) onPause(failedAttempts);
            RetryPolicy::instance().setPause(std::chrono::milliseconds(0));
        });
    }
    void TearDown() override { RetryPolicy::instance().reset(); }

    std::string path() const { return temp.file("users"); }

    static Users newUser(int status) {
        Users u;
        u.status = status;
        u.hv_user_id = 7;
        return u;
    }

    // A register of `rows` users made by another program; big enough to span several pages.
    void makeRegister(int rows) {
        RawDb raw(path());
        UsersDAO reference;
        raw.exec(reference.getCreateTableSql());
        raw.exec("BEGIN");
        for (int i = 0; i < rows; ++i) {
            raw.exec("INSERT INTO users(status,trigger,hv_user_id,register_datetime,update_datetime) VALUES(20,0," +
                     std::to_string(i) + ",'" + std::string(200, 'r') + "','2026-01-01 00:00:00')");
        }
        raw.exec("COMMIT");
    }

    std::string countRows() {
        RawDb raw(path());
        return raw.scalar("SELECT count(*) FROM users");
    }

    // Runs `operation`, which must throw QueryException; returns its code and checks that it came at once.
    // The exception's text goes to `reason` when given.
    int failsAtOnce(const std::function<void()>& operation, std::string* reason = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        int code = 0;
        try {
            operation();
            ADD_FAILURE() << "no failure";
        } catch (const QueryException& e) {
            code = e.getCode();
            if (reason) *reason = e.what();
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(pauses.empty()) << "waited " << pauses.size() << " times";
        EXPECT_LT(elapsed, std::chrono::seconds(1));
        return code;
    }

    // One user saved in a transaction of its own, as the trigger check saves.
    static void saveInTransaction(UsersDAO& dao, const Users& users) {
        TransactionGuard transaction(dao);
        dao.saveUsers(users);
        transaction.commit();
    }

    TorvikTest::TempDir temp;
    std::vector<int> pauses;
    std::function<void(int)> onPause;
};

// Makes the connection's database full without filling a disk: no page beyond those in use, and rows of
// ever smaller sizes until not one byte more fits into the last page.
void fillToTheLastByte(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    const std::string pages = std::to_string(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_exec(db, ("PRAGMA max_page_count=" + pages).c_str(), nullptr, nullptr, nullptr);
    for (int size : {2000, 500, 100, 20, 1}) {
        const std::string fill = "INSERT INTO users(status,trigger,hv_user_id,register_datetime,update_datetime) "
                                 "VALUES(0,0,0,hex(zeroblob(" + std::to_string(size) + ")),'')";
        while (sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        }
    }
}

void writeBytes(const fs::path& file, std::uintmax_t offset, const std::string& bytes) {
    fs::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(DefaultPolicyTest, BadFilesFailAtOnceAndChangeNothing) {
    struct Case {
        const char* name;
        int code;  // SQLite's primary result code
        // Spoils the register; may open the object first, as a running service has it open.
        std::function<void(UsersDAO&)> spoil;
    };
    const Case cases[] = {
        {"garbage", SQLITE_NOTADB,
         [&](UsersDAO&) {
             boost::filesystem::ofstream(path(), std::ios::binary) << std::string(8192, 'g');
         }},
        {"a page overwritten with garbage", SQLITE_CORRUPT,
         [&](UsersDAO& dao) {
             makeRegister(100);
             dao.open(path());
             writeBytes(path(), 4096, std::string(4096, 'g'));
         }},
        {"truncated", SQLITE_CORRUPT,
         [&](UsersDAO&) {
             makeRegister(100);
             fs::resize_file(path(), 4096 + 1000);
         }},
        {"vanished while open", SQLITE_READONLY,
         [&](UsersDAO& dao) {
             makeRegister(1);
             dao.open(path());
             fs::remove(path());
         }},
        {"read-only connection", SQLITE_READONLY,
         [&](UsersDAO& dao) {
             makeRegister(1);
             dao.open(path());
             sqlite3_exec(dao.getConnection().handle(), "PRAGMA query_only=1", nullptr, nullptr, nullptr);
         }},
        {"full", SQLITE_FULL,
         [&](UsersDAO& dao) {
             makeRegister(100);
             dao.open(path());
             fillToTheLastByte(dao.getConnection().handle());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path());
        pauses.clear();
        RetryPolicy::instance().setPause(RetryPolicy::DEFAULT_PAUSE);
        std::string before;
        {
            UsersDAO dao;
            c.spoil(dao);
            if (fs::exists(path())) {
                RawDb raw(path());
                before = raw.tryExec("SELECT 1 FROM users") == SQLITE_OK ? raw.scalar("SELECT count(*) FROM users")
                                                                           : std::string("<unreadable>");
            }
            const int code = failsAtOnce([&] {
                dao.open(path());
                saveInTransaction(dao, newUser(20));
            });
            EXPECT_EQ(c.code, code & 0xff) << "code " << code;
            EXPECT_FALSE(dao.isTransactionOpen());
        }
        if (before != "<unreadable>" && fs::exists(path())) {
            EXPECT_EQ(before, countRows()) << "the failed save stored nothing";
        }
    }
}

TEST_F(DefaultPolicyTest, ReadOnlyFileFailsAtOnce) {
    makeRegister(1);
    UsersDAO dao;
    dao.open(path());
    dao.getConnection();
    ReadOnlyFile readOnly(path());
    if (!readOnly.ok()) GTEST_SKIP() << "neither a file mode nor the immutable flag can make the file read-only";
    UsersDAO fresh;
    EXPECT_EQ(SQLITE_READONLY, failsAtOnce([&] {
                  fresh.open(path());
                  saveInTransaction(fresh, newUser(20));
              }) & 0xff);
    EXPECT_EQ("1", countRows());
}

// A connection that SQLite opened read-only, because the file could not be written at the time, refuses every
// write for its life. The refusal makes the next use open the file again, so that once the operator has
// mended the permission the write goes through on the same object, with no restart of the program.
TEST_F(DefaultPolicyTest, AWriteRefusedAsReadOnlyOpensTheFileAgainAtTheNextUse) {
    makeRegister(1);
    UsersDAO dao;
    {
        ReadOnlyFile readOnly(path());
        if (!readOnly.ok()) GTEST_SKIP() << "neither a file mode nor the immutable flag can make the file read-only";
        for (int use = 1; use <= 2; ++use) {
            SCOPED_TRACE(use);
            EXPECT_EQ(SQLITE_READONLY, failsAtOnce([&] {
                          dao.open(path());
                          saveInTransaction(dao, newUser(20));
                      }) & 0xff);
            EXPECT_TRUE(dao.isReopenPending());
            EXPECT_FALSE(dao.isTransactionOpen());
        }
    }
    dao.open(path());
    EXPECT_FALSE(dao.isReopenPending());
    saveInTransaction(dao, newUser(20));
    EXPECT_EQ("2", countRows());
}

TEST_F(DefaultPolicyTest, BusyAndLockedStillWaitTheFullPolicy) {
    // What another program's write lock causes clears once it commits: waited for as before.
    makeRegister(1);
    UsersDAO dao;
    dao.open(path());
    RawDb other(path());
    other.lockExclusive();
    RetryPolicy::instance().setPause(std::chrono::milliseconds(0));
    onPause = [&](int failed) {
        if (failed == 3) other.commit();
    };
    saveInTransaction(dao, newUser(20));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), pauses);
    EXPECT_EQ("2", countRows());
    EXPECT_TRUE(RetryPolicy::isCurableByWaiting(SQLITE_BUSY));
    EXPECT_TRUE(RetryPolicy::isCurableByWaiting(SQLITE_LOCKED_SHAREDCACHE));
    EXPECT_TRUE(RetryPolicy::isCurableByWaiting(SQLITE_SCHEMA));
}

// A users table that another program made without a column the queries name: the table is there, so no wait
// can add the column. Every statement that names it fails at once; the register itself is left as it was.
TEST_F(DefaultPolicyTest, AColumnTheTableLacksFailsAtOnce) {
    {
        RawDb raw(path());
        raw.exec("CREATE TABLE users (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, hv_user_id "
                 "INTEGER NOT NULL, register_datetime TEXT NOT NULL, update_datetime TEXT NOT NULL, version_no "
                 "INTEGER DEFAULT 1)");
        raw.exec("INSERT INTO users VALUES(7,20,1,'r','u',1)");
    }
    UsersDAO dao;
    dao.open(path());
    struct Case {
        const char* name;
        std::function<void()> operation;
    };
    const Case cases[] = {
        {"the trigger check's select", [&] { dao.selectTriggeredUsers(); }},
        {"a save of the trigger", [&] {
             Users users = newUser(20);
             users.id = 7;
             saveInTransaction(dao, users);
         }},
        {"a statement", [&] { dao.executeStatement("UPDATE users SET trigger=0 WHERE id=7"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.clear();
        RetryPolicy::instance().setPause(RetryPolicy::DEFAULT_PAUSE);
        EXPECT_EQ(SQLITE_ERROR, failsAtOnce(c.operation));
        EXPECT_FALSE(dao.isTransactionOpen());
    }
    EXPECT_EQ("1", countRows());
    EXPECT_FALSE(RetryPolicy::isCurableByWaiting(SQLITE_ERROR, "SqliteConnection::createStatement() : no such column: trigger"));
    EXPECT_TRUE(RetryPolicy::isCurableByWaiting(SQLITE_ERROR, "SqliteConnection::createStatement() : no such table: users"));
    EXPECT_TRUE(RetryPolicy::isCurableByWaiting(SQLITE_BUSY, "database is locked"));
}

TEST_F(DefaultPolicyTest, AFullDatabaseReportsExactlyTheRowsItStored) {
    // The disk fills in the middle of a series of rows and is freed a moment later. Each row is a save and a
    // second statement in one transaction, so a failure may come after part of the row is written.
    makeRegister(1);
    UsersDAO dao;
    dao.open(path());
    sqlite3* db = dao.getConnection().handle();
    sqlite3_exec(db, ("PRAGMA max_page_count=" + RawDb(path()).scalar("PRAGMA page_count")).c_str(), nullptr,
                 nullptr, nullptr);
    int reported = 0;
    int failures = 0;
    for (int i = 0; i < 40; ++i) {
        if (i == 30) sqlite3_exec(db, "PRAGMA max_page_count=1000000", nullptr, nullptr, nullptr);
        try {
            TransactionGuard transaction(dao);
            dao.saveUsers(newUser(20));
            dao.executeStatement("UPDATE users SET register_datetime=hex(zeroblob(600)) WHERE id=last_insert_rowid()");
            transaction.commit();
            ++reported;
        } catch (const QueryException& e) {
            EXPECT_EQ(SQLITE_FULL, e.getCode() & 0xff) << e.what();
            EXPECT_LT(i, 30) << "a row after the disk was freed failed";
            ++failures;
        }
        EXPECT_FALSE(dao.isTransactionOpen());
        EXPECT_NE(0, sqlite3_get_autocommit(db));
    }
    EXPECT_GT(failures, 0) << "the database never filled";
    EXPECT_EQ(std::to_string(1 + reported), countRows());
    RawDb raw(path());
    EXPECT_EQ("0", raw.scalar("SELECT count(*) FROM users WHERE id>1 AND length(register_datetime)<>1200"))
        << "no row is stored half";
    EXPECT_TRUE(pauses.empty());
}

TEST_F(DefaultPolicyTest, NothingRunsInPlaceOfATransactionSQLiteDropped) {
    makeRegister(1);
    UsersDAO dao;
    dao.open(path());
    sqlite3* db = dao.getConnection().handle();
    struct Case {
        const char* name;
        std::function<void()> afterDrop;
    };
    const Case cases[] = {
        {"a save", [&] { dao.saveUsers(newUser(20)); }},
        {"a statement", [&] { dao.executeStatement("DELETE FROM users"); }},
        {"the end", [&] { dao.endTransaction(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.clear();
        dao.beginTransaction();
        dao.saveUsers(newUser(20));
        // SQLite ends the transaction on its own, as it does after a full disk or an I/O error.
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr));
        EXPECT_EQ(SQLITE_ABORT, failsAtOnce(c.afterDrop));
        EXPECT_FALSE(dao.isTransactionOpen());
        EXPECT_EQ("1", countRows()) << "nothing was committed on its own";
    }
    // An end without any transaction is refused at once as well.
    EXPECT_EQ(SQLITE_ERROR, failsAtOnce([&] { dao.endTransaction(); }));
    // The object is usable again at once.
    saveInTransaction(dao, newUser(20));
    EXPECT_EQ("2", countRows());
}

TEST_F(DefaultPolicyTest, ATransactionDroppedWhileWaitingEndsTheWait) {
    makeRegister(1);
    UsersDAO dao;
    dao.open(path());
    RawDb other(path());
    RetryPolicy::instance().setPause(std::chrono::milliseconds(0));
    dao.beginTransaction();
    other.lockExclusive();
    onPause = [&](int) {
        // Meanwhile SQLite drops our transaction, and the other program lets go of the file.
        sqlite3_exec(dao.getConnection().handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        other.commit();
    };
    try {
        dao.saveUsers(newUser(20));
        FAIL() << "the save ran outside the transaction";
    } catch (const QueryException& e) {
        EXPECT_EQ(SQLITE_BUSY, e.getCode() & 0xff) << e.what();
    }
    EXPECT_EQ(std::vector<int>{1}, pauses);
    EXPECT_FALSE(dao.isTransactionOpen());
    EXPECT_EQ("1", countRows());
}

}  // namespace

namespace {

int compareBytes(void*, int leftLength, const void* left, int rightLength, const void* right) {
    const int common = std::min(leftLength, rightLength);
    const int order = std::memcmp(left, right, static_cast<size_t>(common));
    return order != 0 ? order : leftLength - rightLength;
}

}  // namespace

// What another program made of the schema stays as it is however long one waits: each fault fails at the first
// attempt, with SQLite's reason in the exception, while the register keeps its rows.
TEST_F(DefaultPolicyTest, SchemaFaultsFailAtOnceWithTheirReason) {
    const std::string usersColumns =
        "(id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, trigger INTEGER NOT NULL DEFAULT 0, "
        "hv_user_id INTEGER NOT NULL, register_datetime TEXT NOT NULL, update_datetime TEXT NOT NULL%s, "
        "version_no INTEGER DEFAULT 1)";
    auto columns = [&](const std::string& collation) {
        std::string text = usersColumns;
        return text.replace(text.find("%s"), 2, collation);
    };
    const std::string oneUser = "INSERT INTO %s VALUES(1,20,10,7,'r','2026-01-01 00:00:00',1)";
    auto insert = [&](const std::string& table) {
        std::string text = oneUser;
        return text.replace(text.find("%s"), 2, table);
    };
    Users triggered = newUser(20);
    triggered.id = 1;
    struct Case {
        const char* name;
        std::function<void(RawDb&)> make;
        std::function<void(UsersDAO&)> operation;
        const char* reason;
    };
    const Case cases[] = {
        {"the users table is a view",
         [&](RawDb& raw) {
             raw.exec("CREATE TABLE kept" + columns(""));
             raw.exec(insert("kept"));
             raw.exec("CREATE VIEW users AS SELECT * FROM kept");
         },
         [&](UsersDAO& dao) { dao.open(path()); }, "view users already exists"},
        {"update_datetime with a collation the program does not have",
         [&](RawDb& raw) {
             sqlite3_create_collation(raw.handle(), "HOVANTA_TIME", SQLITE_UTF8, nullptr, compareBytes);
             raw.exec("CREATE TABLE users " + columns(" COLLATE HOVANTA_TIME"));
             raw.exec(insert("users"));
         },
         [&](UsersDAO& dao) {
             dao.open(path());
             dao.selectTriggeredUsers();
         },
         "no such collation sequence: HOVANTA_TIME"},
        {"a trigger on users that names a missing table",
         [&](RawDb& raw) {
             raw.exec("CREATE TABLE users " + columns(""));
             raw.exec(insert("users"));
             raw.exec("CREATE TRIGGER audit_users AFTER UPDATE ON users BEGIN INSERT INTO audit VALUES(new.id); END");
         },
         [&](UsersDAO& dao) {
             dao.open(path());
             saveInTransaction(dao, triggered);
         },
         "no such table: main.audit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path());
        {
            RawDb raw(path());
            c.make(raw);
        }
        pauses.clear();
        RetryPolicy::instance().setPause(RetryPolicy::DEFAULT_PAUSE);
        UsersDAO dao;
        std::string reason;
        EXPECT_EQ(SQLITE_ERROR, failsAtOnce([&] { c.operation(dao); }, &reason) & 0xff);
        EXPECT_NE(std::string::npos, reason.find(c.reason)) << reason;
        EXPECT_FALSE(dao.isTransactionOpen());
        RawDb raw(path());
        EXPECT_EQ("10", raw.scalar("SELECT trigger FROM users WHERE id=1"));
    }
}

// A log table that another program made without a column the service writes: every record fails at once.
TEST_F(DefaultPolicyTest, ALogTableWithoutAColumnTheServiceWritesFailsAtOnce) {
    const std::string file = temp.file("log");
    {
        RawDb raw(file);
        raw.exec("CREATE TABLE log (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, user_id INTEGER, "
                 "type INTEGER DEFAULT 0, level INTEGER DEFAULT 0, code TEXT, message TEXT, register_datetime TEXT "
                 "NOT NULL, update_datetime TEXT NOT NULL, process TEXT, line INTEGER, file TEXT, version_no "
                 "INTEGER DEFAULT 1)");
    }
    Torvik::DB::LogDAO dao;
    dao.open(file);
    Torvik::DB::Log record;
    record.code = "10000101";
    record.message = "hovanta's sync start.";
    std::string reason;
    EXPECT_EQ(SQLITE_ERROR, failsAtOnce([&] { dao.insertLog(record); }, &reason) & 0xff);
    EXPECT_NE(std::string::npos, reason.find("table log has no column named function")) << reason;
}

TEST(RetryPolicyCure, OnlyATableTheStatementNamesIsWorthWaitingFor) {
    struct Case {
        int code;
        const char* message;
        bool curable;
    };
    const Case cases[] = {
        {SQLITE_ERROR, "SqliteConnection::createStatement() : no such table: users", true},
        // The file that the text names is no part of the table's name, dots and all.
        {SQLITE_ERROR, "SqliteConnection::createStatement() : no such table: users (file: /srv/torvik.d/users.db)", true},
        {SQLITE_ERROR, "SqliteStatement::checkResult() : no such table: main.audit", false},
        {SQLITE_ERROR, "SqliteStatement::checkResult() : no such table: main.audit (file: /srv/torvik/users)", false},
        {SQLITE_ERROR, "SqliteStatement::checkResult() : no such table: main.missing_under_a_view", false},
        {SQLITE_ERROR, "SqliteConnection::executeStatement() : view users already exists", false},
        {SQLITE_ERROR, "SqliteConnection::executeStatement() : table users already exists", false},
        {SQLITE_ERROR, "SqliteConnection::createStatement() : no such collation sequence: HOVANTA_TIME", false},
        {SQLITE_ERROR, "SqliteStatement::checkResult() : cannot modify users because it is a view", false},
        {SQLITE_ERROR, "SqliteConnection::createStatement() : table log has no column named function", false},
        {SQLITE_BUSY, "database is locked", true},
        {SQLITE_LOCKED, "database table is locked", true},
        {SQLITE_SCHEMA, "database schema has changed", true},
        {SQLITE_READONLY, "attempt to write a readonly database", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.curable, RetryPolicy::isCurableByWaiting(c.code, c.message)) << c.message;
    }
    EXPECT_FALSE(RetryPolicy::isCurableByWaiting(SQLITE_ERROR));
}

namespace {

// The writer and the reader that meet another program's write lock in the stop tests.
struct StopCase {
    const char* name;
    std::function<void(UsersDAO&)> operation;
};

const StopCase STOP_CASES[] = {
    {"a write",
     [](UsersDAO& dao) {
         Users u;
         u.status = 20;
         u.hv_user_id = 7;
         TransactionGuard transaction(dao);
         dao.saveUsers(u);
         transaction.commit();
     }},
    {"a read", [](UsersDAO& dao) { dao.selectUsersByStatus(0); }},
};

// The primary result code of `operation`, SQLITE_OK when it succeeds.
int primaryCodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const QueryException& e) {
        return e.getCode() & 0xff;
    }
    return SQLITE_OK;
}

std::string madeRegister(TorvikTest::TempDir& temp) {
    const std::string file = temp.file("users");
    UsersDAO maker;
    maker.open(file);
    return file;
}

}  // namespace

// A lock of a moment at the stop costs nothing: a writer and a reader that meet another program's write lock
// still wait for it after the stop request, with the usual pauses, and succeed once it is let go.
TEST(RetryPolicyStop, ALockLetGoWithinTheStopAllowanceIsWaitedFor) {
    TorvikTest::TempDir temp;
    const std::string file = madeRegister(temp);
    for (const StopCase& c : STOP_CASES) {
        SCOPED_TRACE(c.name);
        RetryPolicy& policy = RetryPolicy::instance();
        policy.reset();
        // An allowance no run of this test reaches, so that only the lock decides.
        policy.setStopAllowance(std::chrono::minutes(10));
        policy.setPause(std::chrono::milliseconds(20));
        UsersDAO dao;
        dao.open(file);
        RawDb other(file);
        other.lockExclusive();
        // The stop comes while the operation pauses; the lock is let go only after it.
        std::thread stopper([&] {
            ASSERT_TRUE(policy.waitForPause(std::chrono::seconds(60)));
            policy.requestStop();
            other.commit();
        });
        EXPECT_EQ(SQLITE_OK, primaryCodeOf([&] { c.operation(dao); }));
        stopper.join();
        EXPECT_TRUE(policy.isStopRequested());
        policy.reset();
    }
}

// A lock that outlasts the stop allowance: the pause under way ends when the allowance does, the operation
// fails with the busy database as after its last attempt, and from then on no pause begins, whichever
// operation meets the lock and however often the stop is requested again. The allowance is counted once,
// from the first request, for the whole stop.
TEST(RetryPolicyStop, TheStopAllowanceEndsThePauseUnderWayAndEveryLaterOne) {
    TorvikTest::TempDir temp;
    const std::string file = madeRegister(temp);
    for (const StopCase& c : STOP_CASES) {
        SCOPED_TRACE(c.name);
        RetryPolicy& policy = RetryPolicy::instance();
        policy.reset();
        // One pause far longer than the bound below, so that a pause slept out cannot pass for one cut short.
        policy.setAttempts(2);
        policy.setPause(std::chrono::seconds(20));
        policy.setStopAllowance(std::chrono::milliseconds(200));
        std::vector<int> pauses;
        policy.setPauseObserver([&](int failed) { pauses.push_back(failed); });
        UsersDAO dao;
        dao.open(file);
        RawDb other(file);
        other.lockExclusive();
        std::thread stopper([&] {
            ASSERT_TRUE(policy.waitForPause(std::chrono::seconds(60)));
            policy.requestStop();
        });
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SQLITE_BUSY, primaryCodeOf([&] { c.operation(dao); }));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        stopper.join();
        EXPECT_EQ(std::vector<int>{1}, pauses);
        EXPECT_TRUE(policy.isStopRequested());

        policy.requestStop();
        for (const StopCase& later : STOP_CASES) {
            start = std::chrono::steady_clock::now();
            EXPECT_EQ(SQLITE_BUSY, primaryCodeOf([&] { later.operation(dao); })) << later.name;
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        }
        EXPECT_EQ(std::vector<int>{1}, pauses) << "no pause after the allowance";
        other.commit();
        policy.reset();
        EXPECT_FALSE(policy.isStopRequested());
        EXPECT_EQ(RetryPolicy::DEFAULT_STOP_ALLOWANCE, policy.getStopAllowance());
    }
}
