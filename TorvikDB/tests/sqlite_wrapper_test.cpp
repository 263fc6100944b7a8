// The SQLite wrapper on its own: exception texts and codes, cursors, binding, mprintf.
#include "TestSupport.h"

#include <TorvikDB/SqliteConnection.h>
#include <TorvikDB/SqliteCursor.h>
#include <TorvikDB/SqliteException.h>
#include <TorvikDB/SqliteFormat.h>
#include <TorvikDB/SqliteStatement.h>

#include <type_traits>

using sqlitepp::ConnectionException;
using sqlitepp::QueryException;
using sqlitepp::SqliteConnection;
using sqlitepp::SqliteCursor;
using sqlitepp::SqliteException;
using sqlitepp::SqliteStatement;

// These checks run at compile time: copying any of the three wrapper types fails to build, so no
// two objects share one handle through a copy.
static_assert(!std::is_copy_constructible<SqliteConnection>::value && !std::is_copy_assignable<SqliteConnection>::value,
              "a connection owns its handle");
static_assert(!std::is_copy_constructible<SqliteStatement>::value && !std::is_copy_assignable<SqliteStatement>::value,
              "a statement owns its handle");
static_assert(!std::is_copy_constructible<SqliteCursor>::value && !std::is_copy_assignable<SqliteCursor>::value,
              "a cursor refers to its statement");
// A throw expression needs a copyable or movable type, so this keeps throwing by value possible.
static_assert(std::is_copy_constructible<QueryException>::value, "exceptions are thrown by value");

namespace {

// Before each test, the fixture opens a fresh wrapper.db in its own temporary directory.
class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override { connection.open(temp.file("wrapper.db")); }

    // Gives the text that the wrapper appends to error messages for this database, as built by
    // TorvikTest::namingFile.
    std::string file() const { return TorvikTest::namingFile(temp.file("wrapper.db")); }

    TorvikTest::TempDir temp;
    SqliteConnection connection;
};

TEST(SqliteExceptionTest, FamilyCarriesTextAndCode) {
    // The code passed in comes back unchanged from getCode(), and what() returns the text as
    // given, even through the base class.
    QueryException query("SqliteStatement::checkResult() : boom", 5);
    const SqliteException& root = query;
    EXPECT_STREQ("SqliteStatement::checkResult() : boom", root.what());
    EXPECT_EQ(5, query.getCode());
    ConnectionException connection("SqliteConnection::open() : nope");
    const std::exception& base = connection;
    EXPECT_STREQ("SqliteConnection::open() : nope", base.what());
}

TEST(SqliteConnectionTest, FailedOpenLeavesTheConnectionClosed) {
    TorvikTest::TempDir temp;
    SqliteConnection connection;
    std::string path = temp.file("missing-dir/x.db");
    try {
        connection.open(path);
        FAIL() << "opened a file in a missing directory";
    } catch (const ConnectionException& e) {
        // An open failure puts " (file: <path>)" after SQLite's message, where the others use the
        // file() suffix.
        EXPECT_EQ("SqliteConnection::open() : unable to open database file (file: " + path + ")", e.what());
    }
    // A failed open leaves no handle behind, so the same object can open again once the directory
    // exists.
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(nullptr, connection.handle());
    boost::filesystem::create_directories(temp.path() / "missing-dir");
    connection.open(path);
    EXPECT_TRUE(connection.isOpen());
    // A CREATE TABLE changes no rows, so executeStatement returns 0.
    EXPECT_EQ(0, connection.executeStatement("CREATE TABLE t(x)"));
}

TEST_F(WrapperTest, PreparationAndExecutionErrorsNameTheOperation) {
    try {
        connection.createStatement("SELECT * FROM nothere");
        FAIL();
    } catch (const QueryException& e) {
        // A preparation error carries SQLite's message, then the file suffix, with SQLite's result
        // code.
        EXPECT_EQ("SqliteConnection::createStatement() : no such table: nothere" + file(), e.what());
        EXPECT_EQ(SQLITE_ERROR, e.getCode());
    }
    try {
        connection.executeStatement("INSERT INTO nothere VALUES(1)");
        FAIL();
    } catch (const QueryException& e) {
        EXPECT_EQ("SqliteConnection::executeStatement() : no such table: nothere" + file(), e.what());
        EXPECT_EQ(SQLITE_ERROR, e.getCode());
    }
}

TEST(SqliteConnectionTest, ExecutionWithoutErrorTextGivesTheBarePrefix) {
    // SQLite rejects a call on no connection without handing back any error text.
    SqliteConnection closed;
    try {
        closed.executeStatement("SELECT 1");
        FAIL();
    } catch (const QueryException& e) {
        // With no error text, the message is the bare prefix: no SQLite text and no file suffix.
        EXPECT_STREQ("SqliteConnection::executeStatement() : ", e.what());
        EXPECT_EQ(SQLITE_MISUSE, e.getCode());
    }
}

TEST_F(WrapperTest, CursorOverNoRowsIsDoneAtOnce) {
    connection.executeStatement("CREATE TABLE t(a INTEGER, b TEXT)");
    std::unique_ptr<SqliteStatement> statement = connection.createStatement("SELECT a, b FROM t");
    SqliteCursor cursor(*statement);
    // The column count comes from the prepared statement, so it is known even before the first
    // next() and with no rows.
    EXPECT_EQ(2, cursor.getColumnCount());
    EXPECT_FALSE(cursor.next());
    EXPECT_TRUE(cursor.isDone());
    EXPECT_EQ(0, cursor.getRowCount());
}

TEST_F(WrapperTest, NextAfterTheEndDoesNotStartOver) {
    // Stepping a finished statement again would run it anew and deliver the first row a second time.
    std::unique_ptr<SqliteStatement> statement = connection.createStatement("SELECT 1 UNION ALL SELECT 2");
    SqliteCursor cursor(*statement);
    ASSERT_TRUE(cursor.next());
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(2, cursor.getInt(0));
    // After the end, next() stays false on every further call, and the row count stays at the two
    // rows actually delivered.
    EXPECT_FALSE(cursor.next());
    EXPECT_FALSE(cursor.next());
    EXPECT_FALSE(cursor.next());
    EXPECT_EQ(2, cursor.getRowCount());
}

TEST_F(WrapperTest, ColumnIndexOutOfRange) {
    std::unique_ptr<SqliteStatement> statement = connection.createStatement("SELECT 7, 'x'");
    SqliteCursor cursor(*statement);
    ASSERT_TRUE(cursor.next());
    struct Case {
        const char* what;
        int index;
        bool text;
    } cases[] = {{"getInt", -1, false}, {"getInt", 2, false}, {"getString", 2, true}, {"getString", -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.index));
        try {
            if (c.text) {
                cursor.getString(c.index);
            } else {
                cursor.getInt(c.index);
            }
            FAIL();
        } catch (const QueryException& e) {
            // For a range error, the message is just the getter's name, with no prefix and no file
            // suffix.
            EXPECT_STREQ(c.what, e.what());
            EXPECT_EQ(SQLITE_RANGE, e.getCode());
        }
    }
    // The failed reads leave the cursor on its row, still usable.
    EXPECT_EQ(7, cursor.getInt(0));
    EXPECT_EQ("x", cursor.getString(1));
}

TEST_F(WrapperTest, TextsAndNulls) {
    connection.executeStatement("CREATE TABLE t(n INTEGER, s TEXT)");
    {
        std::unique_ptr<SqliteStatement> insert = connection.createStatement("INSERT INTO t VALUES(?, ?)");
        insert->bindNull(1);
        // The string is built with an explicit length of 8, so the embedded NUL byte is bound as
        // part of the text.
        insert->bindText(2, std::string("cut\0here", 8));
        // No cursor is made over an INSERT, so the raw handle is stepped once to run it.
        ASSERT_EQ(SQLITE_DONE, sqlite3_step(insert->handle()));
    }
    connection.executeStatement("INSERT INTO t VALUES(NULL, NULL)");
    connection.executeStatement("INSERT INTO t VALUES(3, CAST(x'610062' AS TEXT))");
    std::unique_ptr<SqliteStatement> select = connection.createStatement("SELECT n, s FROM t ORDER BY rowid");
    SqliteCursor cursor(*select);
    // getString stops at the first NUL byte, so "cut\0here" reads as "cut" and x'610062' as "a". A
    // NULL reads as "" from getString and as 0 from getInt.
    const char* expected[] = {"cut", "", "a"};
    const int numbers[] = {0, 0, 3};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(cursor.next());
        EXPECT_EQ(numbers[row], cursor.getInt(0));
        EXPECT_EQ(expected[row], cursor.getString(1));
    }
    EXPECT_FALSE(cursor.next());
}

TEST_F(WrapperTest, BindErrorsGoThroughCheckResult) {
    std::unique_ptr<SqliteStatement> statement = connection.createStatement("SELECT ?");
    try {
        // The statement has a single parameter, so index 2 is out of range. The bind result goes
        // through checkResult, which uses sqlite3_errstr's text.
        statement->bindInt(2, 1);
        FAIL();
    } catch (const QueryException& e) {
        EXPECT_EQ(std::string("SqliteStatement::checkResult() : ") + sqlite3_errstr(SQLITE_RANGE) + file(), e.what());
        EXPECT_EQ(SQLITE_RANGE, e.getCode());
    }
    // A result of 0, SQLITE_OK, passes checkResult without throwing.
    EXPECT_NO_THROW(statement->checkResult(0));
}

TEST(SqliteFormatTest, QuotesLikeSqlite) {
    // %q doubles each single quote without adding quotes, so "it's" becomes "it''s". %d prints the
    // number in decimal.
    EXPECT_EQ("ATTACH '/tmp/it''s/db' AS as_1", sqlitepp::mprintf("ATTACH '%q' AS %q_%d", "/tmp/it's/db", "as", 1));
    // %Q adds surrounding quotes and doubles inner ones, and it prints NULL, unquoted, for a null
    // pointer.
    EXPECT_EQ("x=NULL y='a''b'", sqlitepp::mprintf("x=%Q y=%Q", static_cast<const char*>(nullptr), "a'b"));
}

}  // namespace
