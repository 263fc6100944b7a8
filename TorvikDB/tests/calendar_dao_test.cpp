// A user's calendar row by the user's id.
#include "TempHome.h"
#include "TestSupport.h"

#include <TorvikDB/CalendarDAO.h>
#include <TorvikDB/SelectException.h>

using Torvik::DB::CalendarDAO;
using Torvik::DB::CalendarPtr;
using Torvik::DB::SelectException;
using TorvikTest::RawDb;

namespace {

// The texts in code page 932, as the readers of the error expect them.
const std::string INVALID_ARGUMENT = "\x88\xf8\x90\x94\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";
const std::string TOO_MANY_ROWS =
    "2\x82\xc2\x88\xc8\x8f\xe3\x82\xcc\x83\x66\x81\x5b\x83\x5e\x82\xf0\x8e\xe6\x93\xbe\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

class CalendarDaoTest : public TorvikTest::RetryFixture {
protected:
    std::string path() const { return temp.file("calendar"); }
};

TEST_F(CalendarDaoTest, ArgumentBelowOneIsRefusedBeforeTouchingTheFile) {
    CalendarDAO dao;
    dao.open(path());
    // Any touch of the file would now meet the lock and wait.
    RawDb other(path());
    other.lockExclusive();
    for (int id : {0, -5}) {
        SCOPED_TRACE(id);
        try {
            dao.selectByUsersId(id);
            FAIL();
        } catch (const SelectException& e) {
            EXPECT_EQ(INVALID_ARGUMENT, e.what());
        }
    }
    EXPECT_TRUE(pauses.empty());
    other.rollback();
}

TEST_F(CalendarDaoTest, ARowWhoseIdDoesNotFitThirtyTwoBitsIsSkippedWithAWarning) {
    torvik_test::LogCapture log;
    CalendarDAO dao;
    dao.open(path());
    RawDb raw(path());
    // Cut to 32 bits, 4294967296 would read as 0 ("no calendar") and 4294967303 as 7.
    raw.exec("INSERT INTO calendar VALUES(4294967296, 10, 3, 'BEGIN:VCALENDAR', NULL, 'r', 'u', 2)");
    raw.exec("INSERT INTO calendar VALUES(4294967303, 10, 4, 'BEGIN:VCALENDAR', NULL, 'r', 'u', 2)");
    for (int user : {3, 4}) {
        CalendarPtr calendar = dao.selectByUsersId(user);
        EXPECT_EQ(0, calendar->id);
        EXPECT_EQ("", calendar->data);
    }
    ASSERT_EQ(2, log.countAt(Poco::Message::PRIO_WARNING));
    EXPECT_NE(std::string::npos, log.messages()[1].second.find("4294967303")) << log.messages()[1].second;
}

// The data column is read with every stored byte: a text with NUL bytes, a BLOB (UTF-16 here) as stored, a
// number as its text, NULL as nothing.
TEST_F(CalendarDaoTest, TheDataIsReadWithEveryStoredByte) {
    CalendarDAO dao;
    dao.open(path());
    RawDb raw(path());
    raw.exec("INSERT INTO calendar VALUES(1, 10, 1, CAST(X'4245474900494E' AS TEXT), NULL, 'r', 'u', 2)");
    raw.exec("INSERT INTO calendar VALUES(2, 10, 2, X'FFFE42004500', NULL, 'r', 'u', 2)");
    raw.exec("INSERT INTO calendar VALUES(3, 10, 3, 12, NULL, 'r', 'u', 2)");
    raw.exec("INSERT INTO calendar VALUES(4, 10, 4, NULL, NULL, 'r', 'u', 2)");
    raw.exec("INSERT INTO calendar VALUES(5, 10, 5, X'', NULL, 'r', 'u', 2)");
    EXPECT_EQ(std::string("BEGI\0IN", 7), dao.selectByUsersId(1)->data);
    EXPECT_EQ(std::string("\xFF\xFE" "B\0E\0", 6), dao.selectByUsersId(2)->data);
    EXPECT_EQ("12", dao.selectByUsersId(3)->data);
    EXPECT_EQ("", dao.selectByUsersId(4)->data);
    EXPECT_EQ("", dao.selectByUsersId(5)->data);
    EXPECT_EQ(5, dao.selectByUsersId(5)->id);
}

TEST_F(CalendarDaoTest, OneRowNoRowTwoRows) {
    CalendarDAO dao;
    dao.open(path());
    RawDb raw(path());
    raw.exec("INSERT INTO calendar VALUES(4, 10, 3, 'BEGIN:VCALENDAR', NULL, 'r', 'u', 2)");

    CalendarPtr calendar = dao.selectByUsersId(3);
    ASSERT_TRUE(calendar);
    EXPECT_EQ(4, calendar->id);
    EXPECT_EQ(10, calendar->status);
    EXPECT_EQ(3, calendar->users_id);
    EXPECT_EQ("BEGIN:VCALENDAR", calendar->data);
    EXPECT_EQ("", calendar->cache);
    EXPECT_EQ("r", calendar->register_datetime);
    EXPECT_EQ("u", calendar->update_datetime);
    EXPECT_EQ(2, calendar->version_no);

    CalendarPtr none = dao.selectByUsersId(8);
    ASSERT_TRUE(none);
    EXPECT_EQ(0, none->id);
    EXPECT_EQ("", none->data);

    raw.exec("INSERT INTO calendar VALUES(5, 10, 3, 'second', NULL, 'r', 'u', 2)");
    try {
        dao.selectByUsersId(3);
        FAIL();
    } catch (const SelectException& e) {
        EXPECT_EQ(TOO_MANY_ROWS, e.what());
    }
    // Nothing is left open: the next call works again.
    raw.exec("DELETE FROM calendar WHERE id=5");
    EXPECT_EQ(4, dao.selectByUsersId(3)->id);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(CalendarDaoTest, CorruptFileFailsClearlyAndIsUsedAgainOnceRepaired) {
    // A file that is no database: the table check fails with SQLite's message and writes nothing.
    std::string garbage(4096, 'x');
    {
        std::FILE* f = std::fopen(path().c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(garbage.data(), 1, garbage.size(), f);
        std::fclose(f);
    }
    setAttempts(3);
    CalendarDAO dao;
    try {
        dao.open(path());
        FAIL();
    } catch (const sqlitepp::QueryException& e) {
        EXPECT_EQ("SqliteConnection::createStatement() : file is not a database" + TorvikTest::namingFile(path()), e.what());
        EXPECT_EQ(SQLITE_NOTADB, e.getCode());
    }
    EXPECT_TRUE(pauses.empty()) << "waiting cannot make a database of garbage";
    EXPECT_EQ(4096u, boost::filesystem::file_size(path()));
    EXPECT_EQ(std::string::npos, std::string(garbage).find_first_not_of('x'));

    // Repaired in place by another program: the next call checks the table again and works.
    {
        std::string good = temp.file("good");
        {
            RawDb make(good);
            make.exec("CREATE TABLE unrelated(x)");
        }
        boost::filesystem::copy_file(good, path(), boost::filesystem::copy_option::overwrite_if_exists);
    }
    EXPECT_EQ(0, dao.selectByUsersId(1)->id);
    EXPECT_TRUE(dao.isTableChecked());
}

}  // namespace
