// The retry policy against another program: SQLite's own shell holds the file locked in a process of its
// own, as a companion program would, and lets go while we wait.
#include "TestSupport.h"

#include <TorvikDB/UsersDAO.h>

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <thread>

using TorvikTest::RawDb;

namespace {

const char* const SHELL = "/usr/bin/sqlite3";

// The shell, reading its commands from a pipe.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& path)
        : handle(Poco::Process::launch(SHELL, {"-batch", path}, &input, nullptr, nullptr)), commands(input) {}
    ~OtherProgram() {
        commands << ".quit" << std::endl;
        commands.close();
        handle.wait();
    }

    void send(const std::string& command) { commands << command << std::endl; }

private:
    Poco::Pipe input;
    Poco::ProcessHandle handle;
    Poco::PipeOutputStream commands;
};

// Waits until a write lock on the file can or cannot be had (at most ten seconds; no tight timing).
bool waitForLock(const std::string& path, bool heldByOther) {
    RawDb probe(path);
    for (int i = 0; i < 2000; ++i) {
        int rc = probe.tryExec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) {
            probe.rollback();
        }
        if ((rc == SQLITE_BUSY) == heldByOther) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class CrossProcessTest : public TorvikTest::RetryFixture {
protected:
    void SetUp() override {
        if (!boost::filesystem::exists(SHELL)) {
            GTEST_SKIP() << "no sqlite3 shell";
        }
        RetryFixture::SetUp();
    }
};

TEST_F(CrossProcessTest, WriterAndReaderWaitForAnotherProgramsWrite) {
    std::string path = temp.file("users");
    Torvik::DB::UsersDAO dao;
    dao.open(path);

    struct Case {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"save in a transaction",
         [&] {
             Torvik::DB::Users users;
             users.status = 20;
             dao.beginTransaction();
             dao.saveUsers(users);
             dao.endTransaction();
         }},
        {"reading the list", [&] { EXPECT_EQ(3u, dao.selectUsersByStatus(0)->size()); }},  // the other program's row included
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherProgram other(path);
        other.send("BEGIN EXCLUSIVE;");
        other.send("INSERT INTO users(status,hv_user_id,register_datetime,update_datetime) VALUES(20,1,'r','u');");
        ASSERT_TRUE(waitForLock(path, true));
        pauses.clear();
        onPause = [&](int) {
            other.send("COMMIT;");
            ASSERT_TRUE(waitForLock(path, false));
        };
        c.run();
        EXPECT_EQ(std::vector<int>{1}, pauses);
    }
    RawDb raw(path);
    EXPECT_EQ("3", raw.scalar("SELECT count(*) FROM users")) << "two rows of the other program, one of ours";
}

}  // namespace
