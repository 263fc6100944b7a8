/*
 * Exercises the log service through the global service manager. Each write goes to a monthly
 * database under data/log/YYYYMM, in a file named by the user id, or "system" for id 0. When the
 * previous month's database of the same name exists, it is attached as as_1. The fixture pins the
 * time zone and injects a clock, so tests move time by setting now between writes. Further tests
 * cover a failed choice of database, unusable files for last month, a read-only file and eight
 * threads writing at once.
 */
#include "ImmutableFile.h"
#include "TempHome.h"
#include "TorvikDB/LogService.h"
#include "TorvikDB/PathKind.h"
#include "TorvikDB/RetryPolicy.h"
#include "TorvikDB/ServiceManager.h"
#include "TorvikDB/SqliteException.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <set>
#include <thread>

using namespace torvik_test;
using Torvik::Service::ServiceManager;
using Torvik::Service::serviceManager;

namespace {

// The service must create the log table from exactly this text: the first test compares it byte
// for byte with what sqlite_master stored.
const std::string LOG_CREATE_TABLE =
    "CREATE TABLE log (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, user_id INTEGER, type INTEGER "
    "DEFAULT 0, level INTEGER DEFAULT 0, code TEXT, message TEXT, register_datetime TEXT NOT NULL, update_datetime "
    "TEXT NOT NULL, process TEXT, line INTEGER, file TEXT, function TEXT, version_no INTEGER DEFAULT 1)";

// A local time of day, as the clock of the log service hands it over.
std::time_t localAt(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    // -1 lets mktime decide daylight saving itself; the Asia/Tokyo zone set in SetUp has none, so
    // localAt(2026, 1, 15) is noon of that day, Tokyo time.
    time.tm_isdst = -1;
    return std::mktime(&time);
}

class LogServiceTest : public HomeTest {
protected:
    void SetUp() override {
        // The zone is fixed before anything converts times, so localAt and the service's month
        // names agree on every machine; it stays set for the rest of the process.
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
        HomeTest::SetUp();
        // A failing statement gives up at once instead of after ten minutes.
        Torvik::DB::RetryPolicy::instance().setAttempts(2);
        Torvik::DB::RetryPolicy::instance().setPause(std::chrono::milliseconds(0));
        now = localAt(2026, 1, 15);
        // The clock reads now at each call through the captured this, so a test moves time by
        // assigning now before a write.
        serviceManager.logService.setClock([this] { return now; });
    }

    // Passes 30 twice; the first test shows both type and level stored as 30.
    void write(int userId, const std::string& message, const std::string& code = "10000001") {
        serviceManager.logService.writeLog(30, code, message, 30, userId);
    }

    // Months are named YYYYMM, as in 202601.
    fs::path logDir(const std::string& month) const { return base() / "data" / "log" / month; }

    // The databases attached to the log service's connection: (alias, file) beside "main".
    std::vector<std::pair<std::string, std::string>> attached() {
        std::vector<std::pair<std::string, std::string>> result;
        sqlite3* db = serviceManager.logService.getLogDAO().getConnection().handle();
        for (const auto& row : queryRows(db, "PRAGMA database_list"))
            if (row[1] != "main" && row[1] != "temp") result.emplace_back(row[1], row[2]);
        return result;
    }

    static std::vector<std::string> messages(const fs::path& db) {
        std::vector<std::string> result;
        for (const auto& row : queryRows(db, "SELECT message FROM log ORDER BY id")) result.push_back(row[0]);
        return result;
    }

    static void makeLogDatabase(const fs::path& file, const std::string& message) {
        fs::create_directories(file.parent_path());
        // The message is pasted into the SQL text, so it must hold no single quote.
        execute(file, LOG_CREATE_TABLE + "; INSERT INTO log(status,message,register_datetime,update_datetime) "
                                         "VALUES(10,'" + message + "','x','x')");
    }

    std::time_t now;
};

TEST_F(LogServiceTest, TheFirstRowForTheSystemCreatesItsMonthlyDatabase) {
    write(0, "service start.");
    const fs::path db = logDir("202601") / "system";
    ASSERT_TRUE(fs::is_regular_file(db));
    EXPECT_EQ(LOG_CREATE_TABLE, queryRows(db, "SELECT sql FROM sqlite_master WHERE name='log'").at(0).at(0));

    const auto rows = queryRows(db, "SELECT id,status,user_id,type,level,code,message,process,line,file,function,"
                                    "version_no,register_datetime=update_datetime,length(register_datetime) FROM log");
    ASSERT_EQ(1u, rows.size());
    // Columns in query order: status 10, user_id NULL for the system, type and level 30, code,
    // message, process, NULL line, file and function, version 1, equal register and update times,
    // and a 19-character time of the form YYYY-MM-DD HH:MM:SS.
    EXPECT_EQ((std::vector<std::string>{"1", "10", "<NULL>", "30", "30", "10000001", "service start.",
                                        "torvik_qyx_srv", "<NULL>", "<NULL>", "<NULL>", "1", "1", "19"}),
              rows[0]);
    // The previous month's directory is made on the way, but no database in it.
    EXPECT_TRUE(fs::is_directory(logDir("202512")));
    EXPECT_TRUE(fs::is_empty(logDir("202512")));
    EXPECT_TRUE(attached().empty());
    // The service remembers whose database it has open; after this row it is the system's, 0.
    EXPECT_EQ(0, serviceManager.logService.getCurrentUserId());
}

TEST_F(LogServiceTest, StoresTheFieldsAsTheyCome) {
    struct Case {
        const char* label;
        int userId;
        std::string code;
        std::string process;
        fs::path file;
        std::vector<std::string> expected;  // user_id, code, typeof(code), process
    };
    // Id 0 writes to system, and a negative id to a file named by it, as -5; both store user_id as
    // NULL. An empty code stays an empty text, while an empty process becomes NULL.
    const std::vector<Case> cases = {
        {"a row of a user", 7, "10000101", "torvik_qyx_srv", "7", {"7", "10000101", "text", "torvik_qyx_srv"}},
        {"an empty code stays text", 7, "", "torvik_qyx_srv", "7", {"7", "", "text", "torvik_qyx_srv"}},
        {"an empty process is NULL", 0, "10000002", "", "system", {"<NULL>", "10000002", "text", "<NULL>"}},
        {"a negative id has a file of its own and NULL", -5, "c", "p", "-5", {"<NULL>", "c", "text", "p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The process name stored with each row comes from the environment set here, so it changes
        // per case.
        ServiceManager::setEnvironment(home().string(), c.process);
        write(c.userId, c.label, c.code);
        // The label doubles as the message and is spliced into the query, so it must hold no
        // single quote; it finds the one row each case wrote.
        const auto rows = queryRows(logDir("202601") / c.file,
                                    "SELECT user_id,code,typeof(code),process FROM log WHERE message='" +
                                        std::string(c.label) + "'");
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(c.expected, rows[0]);
    }
}

// Alternating ids check that each write chooses its database anew: 0, 7, 7, 0, 8, 7 split into
// system a and d, 7 b, c and f, and 8 e.
TEST_F(LogServiceTest, SwitchingUsersSwitchesDatabases) {
    write(0, "a");
    write(7, "b");
    write(7, "c");
    write(0, "d");
    write(8, "e");
    write(7, "f");
    EXPECT_EQ((std::vector<std::string>{"a", "d"}), messages(logDir("202601") / "system"));
    EXPECT_EQ((std::vector<std::string>{"b", "c", "f"}), messages(logDir("202601") / "7"));
    EXPECT_EQ((std::vector<std::string>{"e"}), messages(logDir("202601") / "8"));
    EXPECT_EQ("7", queryRows(logDir("202601") / "7", "SELECT DISTINCT user_id FROM log").at(0).at(0));
}

TEST_F(LogServiceTest, ThePreviousCalendarMonthIsAttachedAsAs1) {
    struct Case {
        std::time_t at;
        const char* month;
        const char* previous;
    };
    // Month ends where stepping back a month cannot keep the day: 31 March goes to February (2024
    // is a leap year), 31 December to November, and 1 January at midnight and 31 January to
    // December of the year before.
    const std::vector<Case> cases = {
        {localAt(2026, 1, 31, 23, 59, 59), "202601", "202512"},
        {localAt(2026, 3, 31), "202603", "202602"},
        {localAt(2024, 3, 31), "202403", "202402"},
        {localAt(2026, 1, 1, 0, 0, 0), "202601", "202512"},
        {localAt(2026, 12, 31), "202612", "202611"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month);
        // User 7 first, then the system: after the second write the connection is the system's, so
        // attached() shows only the system's as_1.
        for (int userId : {7, 0}) {
            const std::string file = userId == 0 ? "system" : "7";
            makeLogDatabase(logDir(c.previous) / file, "last month");
            now = c.at;
            write(userId, "this month");
            EXPECT_TRUE(fs::is_regular_file(logDir(c.month) / file));
            // Exactly one attachment, named as_1, whose file is the previous month's database of
            // the same name and whose rows are readable through it.
            const auto aliases = attached();
            ASSERT_EQ(1u, aliases.size());
            EXPECT_EQ("as_1", aliases[0].first);
            EXPECT_EQ((logDir(c.previous) / file).string(), aliases[0].second);
            sqlite3* db = serviceManager.logService.getLogDAO().getConnection().handle();
            EXPECT_EQ("last month", queryRows(db, "SELECT message FROM as_1.log").at(0).at(0));
        }
        // Each case starts afresh: the log tree goes, and TearDown and SetUp rebuild the fixture
        // before the next case sets now.
        fs::remove_all(base() / "data" / "log");
        TearDown();
        SetUp();
    }
}

TEST_F(LogServiceTest, AnAbsentPreviousMonthIsNotAttachedNorCreated) {
    now = localAt(2026, 3, 31);
    write(7, "x");
    EXPECT_TRUE(attached().empty());
    // The previous month's directory is made on the way even here, but no database file is created
    // in it.
    EXPECT_TRUE(fs::is_directory(logDir("202602")));
    EXPECT_FALSE(fs::exists(logDir("202602") / "7"));
}

TEST_F(LogServiceTest, AHomePathWithAQuoteIsAttached) {
    const fs::path quoted = temp_.path() / "o'home";
    fs::create_directory(quoted);
    // The home path holds a single quote; the previous month's file under it must still be
    // attached, and the row must land in January's file.
    ServiceManager::setEnvironment(quoted.string(), "torvik_qyx_srv");
    const fs::path previous = quoted / "torvik" / "data" / "log" / "202512" / "7";
    makeLogDatabase(previous, "last month");
    write(7, "x");
    const auto aliases = attached();
    ASSERT_EQ(1u, aliases.size());
    EXPECT_EQ("as_1", aliases[0].first);
    EXPECT_EQ(previous.string(), aliases[0].second);
    EXPECT_EQ((std::vector<std::string>{"x"}), messages(quoted / "torvik" / "data" / "log" / "202601" / "7"));
}

TEST_F(LogServiceTest, ANewMonthTakesEffectWithoutAnotherUserInBetween) {
    now = localAt(2026, 1, 31, 23, 59, 59);
    write(7, "january");
    // One second later the month turns while the user stays 7: the service must switch files on
    // the month alone.
    now = localAt(2026, 2, 1, 0, 0, 0);
    write(7, "february");
    write(7, "february again");
    EXPECT_EQ((std::vector<std::string>{"january"}), messages(logDir("202601") / "7"));
    EXPECT_EQ((std::vector<std::string>{"february", "february again"}), messages(logDir("202602") / "7"));
    // January, now the previous month, is attached to February's database.
    const auto aliases = attached();
    ASSERT_EQ(1u, aliases.size());
    EXPECT_EQ((logDir("202601") / "7").string(), aliases[0].second);

    // The same for the system's rows, and across a year.
    now = localAt(2026, 12, 31, 23, 59, 59);
    write(0, "december");
    now = localAt(2027, 1, 1, 0, 0, 1);
    write(0, "new year");
    EXPECT_EQ((std::vector<std::string>{"december"}), messages(logDir("202612") / "system"));
    EXPECT_EQ((std::vector<std::string>{"new year"}), messages(logDir("202701") / "system"));
}

TEST_F(LogServiceTest, AFailedChoiceNeverMisfilesALaterRow) {
    write(7, "first");
    // A file in place of last month's directory makes the next choice fail after it opened user 8's file.
    fs::remove(logDir("202512"));
    writeFile(logDir("202512"));
    EXPECT_THROW(write(8, "lost"), fs::filesystem_error);
    // After a failed choice the remembered user is -1, so no later row is taken as having its
    // database open already.
    EXPECT_EQ(-1, serviceManager.logService.getCurrentUserId());
    fs::remove(logDir("202512"));

    // User 7 again: its row must go into 7's file, not onto the connection left open on user 8's.
    write(7, "second");
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), messages(logDir("202601") / "7"));
    EXPECT_TRUE(messages(logDir("202601") / "8").empty());

    // The same for a user id that equals the forgotten one (-1).
    fs::remove(logDir("202512"));
    writeFile(logDir("202512"));
    EXPECT_THROW(write(8, "lost"), fs::filesystem_error);
    fs::remove(logDir("202512"));
    // -1 equals the forgotten marker; the write must still open file -1 rather than treat it as
    // already chosen.
    write(-1, "minus one");
    EXPECT_EQ((std::vector<std::string>{"minus one"}), messages(logDir("202601") / "-1"));
    EXPECT_TRUE(messages(logDir("202601") / "8").empty());
}

TEST_F(LogServiceTest, TheVeryFirstRowForUserIdMinusOneChoosesItsDatabase) {
    // The first row of all comes for -1, the value that also marks no remembered user; it must
    // still open file -1 and store user_id as NULL.
    write(-1, "first of all");
    EXPECT_EQ((std::vector<std::string>{"first of all"}), messages(logDir("202601") / "-1"));
    EXPECT_EQ("<NULL>", queryRows(logDir("202601") / "-1", "SELECT user_id FROM log").at(0).at(0));
}

TEST_F(LogServiceTest, SomethingOtherThanADatabaseFileInLastMonthsPlaceIsLeftAlone) {
    LogCapture log;
    // A directory is not attached at all.
    fs::create_directories(logDir("202512") / "7");
    // A directory where last month's file would be is passed over, with no attachment and no
    // error.
    write(7, "beside a directory");
    EXPECT_TRUE(attached().empty());
    EXPECT_EQ(0, log.countAt(Poco::Message::PRIO_ERROR));

    // A file that is no database fails to attach: logged at error priority, the row is still written, and the
    // following rows of the same user neither retry the attachment nor fail.
    writeFile(logDir("202512") / "8", std::string(4096, 'g'));
    write(8, "beside garbage");
    write(8, "beside garbage again");
    EXPECT_EQ((std::vector<std::string>{"beside garbage", "beside garbage again"}), messages(logDir("202601") / "8"));
    EXPECT_TRUE(attached().empty());
    EXPECT_TRUE(serviceManager.logService.getLogDAO().getAttachedPaths().empty());
    EXPECT_EQ(1, log.countAt(Poco::Message::PRIO_ERROR));
    // The file keeps its 4096 bytes: the failed attachment neither overwrote nor truncated it.
    EXPECT_EQ(std::string(4096, 'g').size(), fs::file_size(logDir("202512") / "8"));
}

TEST_F(LogServiceTest, ReopeningTheSameDatabaseKeepsItsAttachment) {
    makeLogDatabase(logDir("202512") / "7", "old");
    makeLogDatabase(logDir("202511") / "7", "older");
    const std::string current = userPath(PATH_LOG_MONTH_DIR, "202601") + "/7";
    Torvik::DB::LogDAO dao;
    // A LogDAO used alone: opening the same path again must keep the connection and its
    // attachment, and attaching a path already attached must change nothing.
    dao.open(current);
    dao.attachDatabase((logDir("202512") / "7").string());
    dao.open(current);
    EXPECT_EQ(1u, dao.getAttachedPaths().size());
    EXPECT_NO_THROW(dao.attachDatabase((logDir("202512") / "7").string()));
    EXPECT_EQ(1u, dao.getAttachedPaths().size());
    dao.attachDatabase((logDir("202511") / "7").string());
    const auto databases = queryRows(dao.getConnection().handle(), "PRAGMA database_list");
    ASSERT_EQ(3u, databases.size());
    EXPECT_EQ("as_1", databases[1][1]);
    EXPECT_EQ("as_2", databases[2][1]);

    // Really reopened on another file: nothing attached any more.
    dao.open((logDir("202512") / "7").string());
    EXPECT_TRUE(dao.getAttachedPaths().empty());
    EXPECT_EQ(1u, queryRows(dao.getConnection().handle(), "PRAGMA database_list").size());
}

// Eight threads of 25 rows rotate over ids 0, 7, 8 and 9 by (t + i) % 4, so consecutive writes
// keep switching databases under contention.
TEST_F(LogServiceTest, EightThreadsWritingAtOnceLoseAndDuplicateNothing) {
    const int threads = 8;
    const int rowsPerThread = 25;
    const std::vector<int> userIds = {0, 7, 8, 9};
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < rowsPerThread; ++i) {
                const int userId = userIds[(t + i) % userIds.size()];
                try {
                    write(userId, std::to_string(userId) + ":" + std::to_string(t) + ":" + std::to_string(i));
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(0, failures.load());

    std::multiset<std::string> stored;
    for (int userId : userIds) {
        const std::string file = userId == 0 ? "system" : std::to_string(userId);
        for (const std::string& message : messages(logDir("202601") / file)) {
            // Each message begins with its user id, as 8:3:12, so a row in another user's file
            // shows up here.
            EXPECT_EQ(std::to_string(userId) + ":", message.substr(0, message.find(':') + 1)) << "misfiled";
            stored.insert(message);
        }
    }
    // 200 rows are stored, and a set of the same size shows that none was written twice.
    EXPECT_EQ(static_cast<size_t>(threads * rowsPerThread), stored.size());
    EXPECT_EQ(stored.size(), std::set<std::string>(stored.begin(), stored.end()).size());
}

}  // namespace

// A log database that could not be written when it was opened refuses the row, and the refusal is reported.
// Once the file is writable again the next row of the same user and month goes in, on a connection opened
// anew with last month's database attached again, without another database chosen in between.
TEST_F(LogServiceTest, ALogDatabaseThatRefusedARowAsReadOnlyIsOpenedAgainForTheNext) {
    const fs::path db = logDir("202601") / "system";
    makeLogDatabase(db, "january");
    makeLogDatabase(logDir("202512") / "system", "december");
    {
        TorvikTest::ReadOnlyFile readOnly(db);
        if (!readOnly.ok()) GTEST_SKIP() << "neither a file mode nor the immutable flag can make the file read-only";
        // Both rows must be refused while the file stays read-only.
        for (const char* message : {"refused", "refused again"}) {
            try {
                write(0, message);
                ADD_FAILURE() << "a read-only database took a row";
            } catch (const sqlitepp::QueryException& e) {
                // The low 8 bits of an extended SQLite result code are its primary code, so any
                // SQLITE_READONLY variant passes.
                EXPECT_EQ(SQLITE_READONLY, e.getCode() & 0xff) << e.what();
            }
        }
    }
    write(0, "written");
    EXPECT_EQ((std::vector<std::string>{"january", "written"}), messages(db));
    ASSERT_EQ(1u, attached().size());
    EXPECT_EQ("as_1", attached()[0].first);
}

TEST_F(LogServiceTest, ARowThatFailsBetweenBeginAndEndLeavesNoTransactionOpen) {
    write(7, "first");
    Torvik::DB::LogDAO& dao = serviceManager.logService.getLogDAO();
    sqlite3* db = dao.getConnection().handle();
    // A text longer than the connection allows fails at its bind, after "BEGIN TRANSACTION".
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000);
    EXPECT_THROW(write(7, std::string(2000, 'x')), sqlitepp::QueryException);
    // The failed row must be rolled back: both the DAO's flag and SQLite's autocommit state show
    // no transaction left open.
    EXPECT_FALSE(dao.isTransactionOpen());
    EXPECT_NE(0, sqlite3_get_autocommit(db));

    write(7, "second");
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), messages(logDir("202601") / "7"));
}

TEST_F(LogServiceTest, LastMonthsFileWhoseStatusCannotBeReadIsNotAttachedAndTheRowIsWritten) {
    LogCapture log;
    // A link to itself: asking for the file's status fails with a loop, not with "missing".
    fs::create_directories(logDir("202512"));
    fs::create_symlink(logDir("202512") / "7", logDir("202512") / "7");
    write(7, "beside a loop");
    write(7, "again");
    EXPECT_EQ((std::vector<std::string>{"beside a loop", "again"}), messages(logDir("202601") / "7"));
    EXPECT_TRUE(attached().empty());
    EXPECT_EQ(1, log.countAt(Poco::Message::PRIO_ERROR));
}

TEST_F(LogServiceTest, LastMonthsFileThatFailedToAttachIsNotTriedAgainAtEveryChoice) {
    LogCapture log;
    int pauses = 0;
    // Counts every retry pause; a file that is no database must fail without a single wait.
    Torvik::DB::RetryPolicy::instance().setPauseObserver([&](int) { ++pauses; });
    fs::create_directories(logDir("202512"));
    writeFile(logDir("202512") / "8", std::string(4096, 'g'));
    // Alternating users choose user 8's database again for every row of it; the failed attachment is
    // tried and reported once, not at every choice, and without waiting (garbage stays garbage).
    for (int i = 0; i < 3; ++i) {
        write(8, "user " + std::to_string(i));
        write(0, "system " + std::to_string(i));
    }
    EXPECT_EQ((std::vector<std::string>{"user 0", "user 1", "user 2"}), messages(logDir("202601") / "8"));
    EXPECT_EQ(0, pauses);
    EXPECT_EQ(1, log.countAt(Poco::Message::PRIO_ERROR));
}
