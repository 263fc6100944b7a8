// The ten tables: names and CREATE TABLE texts, as returned and as SQLite keeps them in a file we created.
#include "TestSupport.h"

#include <TorvikDB/AuthDAO.h>
#include <TorvikDB/CalendarDAO.h>
#include <TorvikDB/CalendarLinkDAO.h>
#include <TorvikDB/HovantasUserDAO.h>
#include <TorvikDB/LogDAO.h>
#include <TorvikDB/SessionDAO.h>
#include <TorvikDB/SystemDAO.h>
#include <TorvikDB/UserDAO.h>
#include <TorvikDB/UserSettingsDAO.h>
#include <TorvikDB/UsersDAO.h>

#include <memory>

namespace {

// Pairs a factory for a fresh DAO with the table name and the exact CREATE TABLE text it must
// report. It holds a factory rather than an instance, so each test builds its own DAO, and the
// file test opens every DAO on a separate file.
struct TableCase {
    std::function<std::unique_ptr<Torvik::DB::AbstractBaseDAO>()> make;
    const char* name;
    const char* sql;
};

// Returns a factory that allocates a new T and hands it back through the AbstractBaseDAO base
// pointer, so all ten DAO types fit one array element type. T must derive from AbstractBaseDAO and
// be default-constructible.
template <class T>
std::function<std::unique_ptr<Torvik::DB::AbstractBaseDAO>()> maker() {
    return [] { return std::unique_ptr<Torvik::DB::AbstractBaseDAO>(new T()); };
}

// Written out here independently of the sources: two blanks after the parenthesis, the blank before it in
// four of them, the semicolons of calendar_link and system, "pear_" as the files have it.
const TableCase TABLES[] = {
    {maker<Torvik::DB::UsersDAO>(), "users",
     "CREATE TABLE users (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, trigger INTEGER NOT NULL "
     "DEFAULT 0, hv_user_id INTEGER NOT NULL, register_datetime TEXT NOT NULL, update_datetime TEXT NOT NULL, "
     "version_no INTEGER DEFAULT 1)"},
    {maker<Torvik::DB::UserDAO>(), "user",
     "CREATE TABLE user(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, users_id INTEGER NOT NULL, "
     "calendar_id TEXT, calendar_password TEXT, calendar_url TEXT, calendar_auth_type INTEGER NOT NULL DEFAULT 1, "
     "version_no INTEGER)"},
    {maker<Torvik::DB::UserSettingsDAO>(), "user_settings",
     "CREATE TABLE user_settings(  id INTEGER PRIMARY KEY, users_id INTEGER NOT NULL, setting TEXT)"},
    {maker<Torvik::DB::AuthDAO>(), "auth",
     "CREATE TABLE auth(  id INTEGER PRIMARY KEY, users_id INTEGER NOT NULL, access_token TEXT, expires_in TEXT, "
     "refresh_token TEXT, token_type TEXT)"},
    {maker<Torvik::DB::HovantasUserDAO>(), "hovantas_user",
     "CREATE TABLE hovantas_user (  id INTEGER PRIMARY KEY, users_id INTEGER NOT NULL DEFAULT 0, hv_user_id INTEGER "
     "NOT NULL DEFAULT 0, login_id TEXT, password TEXT, name TEXT, mail_address TEXT, rss_id TEXT, stoken TEXT, "
     "authority INTEGER)"},
    {maker<Torvik::DB::CalendarDAO>(), "calendar",
     "CREATE TABLE calendar(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, users_id INTEGER NOT NULL, "
     "data TEXT, cache TEXT, register_datetime TEXT, update_datetime TEXT, version_no INTEGER)"},
    {maker<Torvik::DB::CalendarLinkDAO>(), "calendar_link",
     "CREATE TABLE calendar_link(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, users_id INTEGER NOT "
     "NULL, link_id TEXT NOT NULL, link_type TEXT NOT NULL, pear_id TEXT NOT NULL, pear_type TEXT NOT NULL, "
     "update_tz TEXT, start_tz TEXT, end_tz TEXT, version_no INTEGER);"},
    {maker<Torvik::DB::LogDAO>(), "log",
     "CREATE TABLE log (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, user_id INTEGER, type INTEGER "
     "DEFAULT 0, level INTEGER DEFAULT 0, code TEXT, message TEXT, register_datetime TEXT NOT NULL, update_datetime "
     "TEXT NOT NULL, process TEXT, line INTEGER, file TEXT, function TEXT, version_no INTEGER DEFAULT 1)"},
    {maker<Torvik::DB::SessionDAO>(), "session",
     "CREATE TABLE session (  id INTEGER PRIMARY KEY, users_id INTEGER NOT NULL DEFAULT 0, session_id TEXT NOT NULL, "
     "contents TEXT)"},
    {maker<Torvik::DB::SystemDAO>(), "system",
     "CREATE TABLE system(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 1, code TEXT UNIQUE, value TEXT, "
     "version_no INTEGER);"},
};

// The fixture supplies temp, which hands out file paths, and pauses, which records retry waits;
// the file test expects pauses to stay empty.
class TablesTest : public TorvikTest::RetryFixture {};

// No file is opened here: the name and the CREATE text come from the DAO object alone.
TEST_F(TablesTest, NamesAndTextsAsReturned) {
    for (const TableCase& table : TABLES) {
        // Tags any failure with the table name, so a mismatch in one of the ten loop passes is
        // easy to identify.
        SCOPED_TRACE(table.name);
        std::unique_ptr<Torvik::DB::AbstractBaseDAO> dao = table.make();
        EXPECT_EQ(table.name, dao->getTableName());
        EXPECT_EQ(table.sql, dao->getCreateTableSql());
    }
}

TEST_F(TablesTest, TextsAsSqliteKeepsThemInAFileWeCreated) {
    for (const TableCase& table : TABLES) {
        SCOPED_TRACE(table.name);
        // Each table gets its own file named after it, so sqlite_master below can only hold the
        // table this one DAO created.
        std::string path = temp.file(std::string(table.name) + ".db");
        {
            // The DAO lives in an inner block, so it is destroyed before RawDb opens the same
            // file.
            std::unique_ptr<Torvik::DB::AbstractBaseDAO> dao = table.make();
            dao->open(path);
        }
        // SQLite drops a trailing semicolon and keeps everything else as written.
        std::string expected = table.sql;
        // Only the calendar_link and system texts end in ';'. For example, system's text loses its
        // final ';' and must then equal sqlite_master.sql character for character.
        if (expected.back() == ';') {
            expected.pop_back();
        }
        TorvikTest::RawDb raw(path);
        // Both queries expect a one-element vector: open must create exactly its own table and
        // nothing else.
        EXPECT_EQ(std::vector<std::string>{expected}, raw.column("SELECT sql FROM sqlite_master WHERE type='table'"));
        EXPECT_EQ(std::vector<std::string>{table.name}, raw.column("SELECT name FROM sqlite_master WHERE type='table'"));
    }
    // Creating all ten tables never had to wait and retry.
    EXPECT_TRUE(pauses.empty());
}

// Inserting only the two NOT NULL datetime columns must give id 1 from INTEGER PRIMARY KEY, and
// version_no 1 and status 0 from the DEFAULT clauses in log's CREATE text.
TEST_F(TablesTest, SqliteAssignsIdsAndTableDefaults) {
    std::string path = temp.file("log.db");
    Torvik::DB::LogDAO dao;
    dao.open(path);
    // In log, register_datetime and update_datetime are NOT NULL and have no default, so the
    // insert has to supply them. 'a' and 'b' are arbitrary values.
    dao.executeStatement("INSERT INTO log(register_datetime,update_datetime) VALUES('a','b')");
    TorvikTest::RawDb raw(path);
    EXPECT_EQ("1", raw.scalar("SELECT id FROM log"));
    EXPECT_EQ("1", raw.scalar("SELECT version_no FROM log"));
    EXPECT_EQ("0", raw.scalar("SELECT status FROM log"));
}

}  // namespace
