// The users register: the two lists and the save, on real files.
#include "TempHome.h"
#include "TestSupport.h"

#include <TorvikDB/SqliteException.h>
#include <TorvikDB/UsersDAO.h>

#include <Poco/RegularExpression.h>

#include <algorithm>

using Torvik::DB::Users;
using Torvik::DB::UsersDAO;
using Torvik::DB::UsersListPtr;
using TorvikTest::RawDb;

namespace {

// Every test gets a UsersDAO opened on a fresh file plus a second, raw connection to that same
// file. The raw connection writes rows the way another program would and reads back what the DAO
// wrote.
class UsersDaoTest : public TorvikTest::RetryFixture {
protected:
    void SetUp() override {
        RetryFixture::SetUp();
        // open runs before RawDb is created because open makes the users table, and the raw
        // inserts need that table to exist.
        dao.open(path());
        raw.reset(new RawDb(path()));
    }

    // Returns the same path on every call, so the DAO and the raw connection share one file.
    std::string path() const { return temp.file("users"); }

    // A row as another program writes it.
    void addRow(int id, int status, int trigger, int hvUserId, const std::string& updated) {
        // No column list is given, so the values follow the table's column order: id, status,
        // trigger, hv_user_id, register_datetime, update_datetime, version_no. register_datetime
        // and version_no (3) are fixed here, and later tests check exactly these values.
        raw->exec("INSERT INTO users VALUES(" + std::to_string(id) + "," + std::to_string(status) + "," +
                  std::to_string(trigger) + "," + std::to_string(hvUserId) + ",'2026-01-01 00:00:00','" + updated +
                  "',3)");
    }

    // Keeps the list order, so tests compare the order of the rows as well as which rows are
    // present.
    static std::vector<int> ids(const UsersListPtr& list) {
        std::vector<int> result;
        for (const Users& u : *list) {
            result.push_back(u.id);
        }
        return result;
    }

    UsersDAO dao;
    std::unique_ptr<RawDb> raw;
};

// On an empty table both selects still return a non-null list; it is simply empty.
TEST_F(UsersDaoTest, EmptyRegisterGivesEmptyLists) {
    UsersListPtr all = dao.selectUsersByStatus(0);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->empty());
    UsersListPtr triggered = dao.selectTriggeredUsers();
    ASSERT_TRUE(triggered);
    EXPECT_TRUE(triggered->empty());
}

// selectTriggeredUsers needs status exactly 20 and trigger exactly 10. Rows 2 (status 30), 3
// (trigger 0), 4 (status 10) and 7 (trigger 11) drop out. Row 5 comes before row 1 because its
// update time ends at :01 and row 1's ends at :02.
TEST_F(UsersDaoTest, ListsByStatusAndByTrigger) {
    addRow(1, 20, 10, 101, "2026-03-01 10:00:02");
    addRow(2, 30, 10, 102, "2026-03-01 10:00:00");  // status above 20: listed by status only
    addRow(3, 20, 0, 103, "2026-03-01 09:00:00");
    addRow(4, 10, 10, 104, "2026-03-01 08:00:00");
    addRow(5, 20, 10, 105, "2026-03-01 10:00:01");
    addRow(6, -1, 0, 106, "2026-03-01 07:00:00");
    addRow(7, 20, 11, 107, "2026-03-01 06:00:00");

    // selectUsersByStatus keeps rows with status >= the argument. At 0 only row 6 (status -1)
    // drops out; at 20 row 4 (status 10) also goes; 21 leaves only row 2 (status 30); 31 leaves
    // nothing; -5 takes all seven.
    struct Case {
        int status;
        std::vector<int> expected;
    } cases[] = {{0, {1, 2, 3, 4, 5, 7}}, {20, {1, 2, 3, 5, 7}}, {21, {2}}, {31, {}}, {-5, {1, 2, 3, 4, 5, 6, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(c.expected, ids(dao.selectUsersByStatus(c.status)));
    }
    // Exactly status 20 and trigger 10, oldest update first.
    EXPECT_EQ((std::vector<int>{5, 1}), ids(dao.selectTriggeredUsers()));
}

// SELECT * is read by column position. Row 9 checks that each column lands in the right member.
// Row 10 omits trigger, so it gets the default 0, and its version_no is NULL.
TEST_F(UsersDaoTest, RowIsReadByPosition) {
    addRow(9, 20, 10, 4711, "2026-03-01 10:00:00");
    raw->exec("INSERT INTO users(id,status,hv_user_id,register_datetime,update_datetime,version_no) "
              "VALUES(10,20,5,'r','u',NULL)");
    UsersListPtr list = dao.selectUsersByStatus(0);
    ASSERT_EQ(2u, list->size());
    const Users& u = (*list)[0];
    EXPECT_EQ(9, u.id);
    EXPECT_EQ(20, u.status);
    EXPECT_EQ(10, u.trigger);
    EXPECT_EQ(4711, u.hv_user_id);
    EXPECT_EQ("2026-01-01 00:00:00", u.register_datetime);
    EXPECT_EQ("2026-03-01 10:00:00", u.update_datetime);
    EXPECT_EQ(3, u.version_no);
    EXPECT_EQ(0, (*list)[1].version_no) << "a NULL integer reads as 0";
}

// An id of 0 means insert. The Users object stays as it was (id 0, version_no 9). The stored row
// gets rowid 1, trigger takes its default 0 and version_no its default 1, because the insert names
// neither trigger nor version_no.
TEST_F(UsersDaoTest, InsertKeepsIdZeroAndGetsVersionOne) {
    Users u;
    u.status = 20;
    u.trigger = 10;  // not part of the insert: the table default applies
    u.hv_user_id = 55;
    u.version_no = 9;
    // Only the first save is wrapped in begin/endTransaction. The second save runs without them,
    // yet the raw connection still sees both rows.
    dao.beginTransaction();
    dao.saveUsers(u);
    dao.endTransaction();
    EXPECT_EQ(0, u.id);
    EXPECT_EQ(9, u.version_no);
    EXPECT_EQ("1|20|0|55|1", raw->scalar("SELECT id||'|'||status||'|'||trigger||'|'||hv_user_id||'|'||version_no "
                                         "FROM users"));
    std::string registered = raw->scalar("SELECT register_datetime FROM users");
    // The stamp comes from datetime('now','localtime'), in the form YYYY-MM-DD HH:MM:SS.
    EXPECT_TRUE(Poco::RegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(registered)) << registered;
    // The date part matches SQLite's local date, so the stamp is local time rather than UTC.
    EXPECT_EQ(registered.substr(0, 10), raw->scalar("SELECT date('now','localtime')"));
    // Both stamps come from the same INSERT statement, so they are equal.
    EXPECT_EQ("1", raw->scalar("SELECT register_datetime=update_datetime FROM users"));

    dao.saveUsers(u);  // id still 0: a second row, not an update
    EXPECT_EQ("2", raw->scalar("SELECT count(*) FROM users"));
}

// Saving a nonzero id that exists updates status, trigger and update_datetime only. hv_user_id
// (700), register_datetime and version_no (3) keep their stored values, whatever the Users object
// holds.
TEST_F(UsersDaoTest, UpdateKeepsHvUserId) {
    addRow(7, 20, 10, 700, "2000-01-01 00:00:00");
    addRow(8, 20, 10, 800, "2000-01-01 00:00:00");
    Users u;
    u.id = 7;
    u.status = 30;
    u.trigger = 0;
    u.hv_user_id = 12345;
    u.register_datetime = "ignored";
    u.version_no = 77;
    dao.saveUsers(u);
    EXPECT_EQ("30|0|700|3", raw->scalar("SELECT status||'|'||trigger||'|'||hv_user_id||'|'||version_no FROM users "
                                        "WHERE id=7"));
    EXPECT_EQ("2026-01-01 00:00:00", raw->scalar("SELECT register_datetime FROM users WHERE id=7"));
    // update_datetime is set to the current time, so it no longer equals the stored stamp.
    EXPECT_NE("2000-01-01 00:00:00", raw->scalar("SELECT update_datetime FROM users WHERE id=7"));
    // Row 8 stays untouched because the UPDATE is limited to the given id.
    EXPECT_EQ("20|10|2000-01-01 00:00:00",
              raw->scalar("SELECT status||'|'||trigger||'|'||update_datetime FROM users WHERE id=8"));

    u.id = 99;  // no such row: nothing changes, nothing reported
    EXPECT_NO_THROW(dao.saveUsers(u));
    EXPECT_EQ("2", raw->scalar("SELECT count(*) FROM users"));
}

// The table has only two columns, so reading the row by position fails at the first missing
// column.
TEST_F(UsersDaoTest, TableLackingColumnsFailsClearlyAndLeavesNothingBehind) {
    std::string path = temp.file("narrow");
    {
        RawDb narrow(path);
        narrow.exec("CREATE TABLE users (id INTEGER PRIMARY KEY, status INTEGER)");
        narrow.exec("INSERT INTO users VALUES(1, 20)");
    }
    UsersDAO other;
    other.open(path);
    try {
        other.selectUsersByStatus(0);
        FAIL();
    } catch (const sqlitepp::QueryException& e) {
        // The exception's text names the failing getter. 25 is SQLite's SQLITE_RANGE result code.
        EXPECT_STREQ("getInt", e.what());
        EXPECT_EQ(25, e.getCode());
    }
    EXPECT_TRUE(pauses.empty()) << "reading columns is not retried";
    RawDb check(path);
    // BEGIN EXCLUSIVE succeeds only if no other connection holds a lock, so the failed select must
    // have let go of its statement.
    EXPECT_EQ(SQLITE_OK, check.tryExec("BEGIN EXCLUSIVE")) << "the failed read holds no lock";
    // The rollback releases the exclusive lock again, so other can read afterwards.
    check.rollback();
    // Once the missing columns exist (NULL for row 1), the same DAO reads the row, so the
    // exception left the DAO usable.
    check.exec("ALTER TABLE users ADD COLUMN trigger INTEGER");
    check.exec("ALTER TABLE users ADD COLUMN hv_user_id INTEGER");
    check.exec("ALTER TABLE users ADD COLUMN register_datetime TEXT");
    check.exec("ALTER TABLE users ADD COLUMN update_datetime TEXT");
    check.exec("ALTER TABLE users ADD COLUMN version_no INTEGER");
    EXPECT_EQ(1u, other.selectUsersByStatus(0)->size());
}

// An INTEGER PRIMARY KEY holds 64-bit values. Users keeps the id as an int, so any row whose id
// falls outside the int range must be dropped rather than wrapped.
TEST_F(UsersDaoTest, RowsWhoseIdDoesNotFitThirtyTwoBitsAreSkippedWithOneWarningEach) {
    torvik_test::LogCapture log;
    // Cut to 32 bits these ids would read as 1, -2147483648 and 2147483647.
    raw->exec("INSERT INTO users VALUES(4294967297,20,10,1,'r','2026-01-01 00:00:01',1)");
    // This is one past the largest int.
    raw->exec("INSERT INTO users VALUES(2147483648,20,10,1,'r','2026-01-01 00:00:02',1)");
    raw->exec("INSERT INTO users VALUES(-2147483649,20,10,1,'r','2026-01-01 00:00:03',1)");
    addRow(1, 0, 0, 1, "2026-01-01 00:00:04");
    raw->exec("INSERT INTO users VALUES(2147483647,20,10,1,'r','2026-01-01 00:00:05',1)");
    raw->exec("INSERT INTO users VALUES(-2147483648,20,0,1,'r','2026-01-01 00:00:06',1)");

    // The three out-of-range rows have status 20 and trigger 10, yet only 2147483647 comes back;
    // the row at -2147483648 is in range but has trigger 0.
    EXPECT_EQ((std::vector<int>{2147483647}), ids(dao.selectTriggeredUsers()));
    // The expected order is ascending id, as a scan of this rowid table returns it; row 1 (status
    // 0) sits between the two int extremes.
    EXPECT_EQ((std::vector<int>{-2147483648, 1, 2147483647}), ids(dao.selectUsersByStatus(0)));
    // At status >= 20 only row 1 drops out.
    EXPECT_EQ((std::vector<int>{-2147483648, 2147483647}), ids(dao.selectUsersByStatus(20)));

    std::vector<std::string> warnings;
    for (const auto& message : log.messages()) {
        if (message.first == Poco::Message::PRIO_WARNING) warnings.push_back(message.second);
    }
    // Counts the warnings containing "id <n> ". The trailing space stops one id from matching a
    // longer id that starts with the same digits.
    const auto said = [&](const std::string& id) {
        return std::count_if(warnings.begin(), warnings.end(),
                             [&](const std::string& w) { return w.find("id " + id + " ") != std::string::npos; });
    };
    // Each skipped row is read several times across the three selects, yet each produces exactly
    // one warning.
    EXPECT_EQ(3u, warnings.size());
    EXPECT_EQ(1, said("4294967297"));
    EXPECT_EQ(1, said("2147483648"));
    EXPECT_EQ(1, said("-2147483649"));
}

// A register that another program created without column types holds ids of any type. Only an integer value is
// an id: '7x' and 8.9 read as integers would be users 7 and 8, and the trigger reset for 7 would match no row.
// Each other row is skipped with one warning that names its id, however often the register is read.
TEST_F(UsersDaoTest, RowsWhoseIdIsNoIntegerValueAreSkippedWithOneWarningEach) {
    torvik_test::LogCapture log;
    const std::string path = temp.file("untyped");
    {
        RawDb untyped(path);
        untyped.exec("CREATE TABLE users (id, status, trigger, hv_user_id, register_datetime, update_datetime, "
                     "version_no)");
        // The values are a text, a real, an integer, an integer-looking text, a blob, NULL, a real
        // with zero fraction, and a text holding a newline. Without column types each value keeps
        // its storage class, so only 9 is an integer.
        const std::vector<std::string> ids = {"'7x'", "8.9", "9", "'12'", "x'0700'", "NULL", "7.0", "'a\nb'"};
        int n = 0;
        for (const std::string& id : ids) {
            // n sets the last seconds digit to 0 through 7, which gives every row a distinct
            // update_datetime.
            untyped.exec("INSERT INTO users VALUES(" + id + ",20,10,1,'r','2026-01-01 00:00:0" + std::to_string(n++) +
                         "',1)");
        }
    }
    UsersDAO other;
    other.open(path);
    // The second pass reads the same rows again; the check below shows it adds no warnings.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ((std::vector<int>{9}), ids(other.selectTriggeredUsers()));
        EXPECT_EQ((std::vector<int>{9}), ids(other.selectUsersByStatus(0)));
    }
    std::vector<std::string> warnings;
    for (const auto& message : log.messages()) {
        if (message.first == Poco::Message::PRIO_WARNING) warnings.push_back(message.second);
    }
    // Texts appear in single quotes, reals and NULL appear as stored, a blob appears as <blob>,
    // and the newline in 'a\nb' appears as '?'.
    EXPECT_EQ((std::vector<std::string>{
                  "users: the row with id '7x' is skipped: its id is a text, not an integer",
                  "users: the row with id 8.9 is skipped: its id is a real number, not an integer",
                  "users: the row with id '12' is skipped: its id is a text, not an integer",
                  "users: the row with id <blob> is skipped: its id is a blob, not an integer",
                  "users: the row with id NULL is skipped: its id is NULL, not an integer",
                  "users: the row with id 7.0 is skipped: its id is a real number, not an integer",
                  "users: the row with id 'a?b' is skipped: its id is a text, not an integer",
              }),
              warnings);
}

// The statements as SQLite runs them, byte for byte: other programs share the file and its query plans, and a
// dropped comment, ORDER or ASC would still pass every test of the rows.
TEST_F(UsersDaoTest, StatementTextsAreKeptByteForByte) {
    std::vector<std::string> texts;
    // Records sqlite3_sql for each statement run on the DAO's connection. That is the text as
    // prepared, with its ? placeholders left unexpanded.
    sqlite3_trace_v2(
        dao.getConnection().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            static_cast<std::vector<std::string>*>(context)->push_back(sql ? sql : "");
            return 0;
        },
        &texts);
    Users u;
    u.status = 20;
    dao.selectUsersByStatus(20);
    dao.selectTriggeredUsers();
    // With id 0 this save inserts; after u.id = 1 the next save updates.
    dao.saveUsers(u);
    u.id = 1;
    dao.saveUsers(u);
    // A mask of 0 turns tracing off, so the callback no longer uses texts once the test ends.
    sqlite3_trace_v2(dao.getConnection().handle(), 0, nullptr, nullptr);
    // Four calls give four texts in call order, so each call runs exactly one statement.
    EXPECT_EQ((std::vector<std::string>{
                  "SELECT * FROM users WHERE status>=?",
                  "SELECT * FROM users WHERE status=? AND trigger=? ORDER BY update_datetime ASC",
                  "INSERT INTO users(status,hv_user_id,register_datetime,update_datetime) "
                  "VALUES(?,?,datetime('now','localtime'),datetime('now','localtime'))",
                  "UPDATE users SET status=?,trigger=?/*,hv_user_id=?*/,update_datetime=datetime('now','localtime') "
                  "WHERE id=?",
              }),
              texts);
}

}  // namespace
