// The real program's backup job on a temporary installation, in Tokyo's zone, with the main task's clock set
// through the environment, so that neither the hour nor the zone the tests run in matters.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "BackupCalendarText.h"
#include "ServiceProcess.h"
#include "WorkerTestSupport.h"

using namespace std::chrono_literals;
namespace fs = boost::filesystem;
using TorvikSrvTest::ScopedVariable;
using TorvikSrvTest::utcSeconds;

namespace {

const std::string CALENDAR = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";

// Registers users 3 and 5 of status 0 in the installation; user 3 has CALENDAR stored, user 5 no calendar.
void addUsers(const TorvikSrvTest::Installation& inst) {
    TorvikSrvTest::Database users(TorvikSrvTest::usersDatabasePath(inst.home));
    TorvikSrvTest::createUsersTable(users);
    TorvikSrvTest::addUser(users, 3, 0, 0);
    TorvikSrvTest::addUser(users, 5, 0, 0);
    TorvikSrvTest::Database db(inst.home / "torvik" / "data" / "users" / "3" / "calendar");
    db.exec("CREATE TABLE calendar(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, users_id INTEGER "
            "NOT NULL, data TEXT, cache TEXT, register_datetime TEXT, update_datetime TEXT, version_no INTEGER)");
    db.exec("INSERT INTO calendar(users_id,data) VALUES(3,'" + CALENDAR + "')");
}

}  // namespace

// Started at 10:30 local time with an interval of one hour: the first due moment (01:00) has passed, so the
// backup runs at once after the start.
TEST(ServiceBackupTest, TheBackupJobWritesTheStoredCalendarsAndItsRecords) {
    ScopedVariable zone("TZ", "JST-9");
    ScopedVariable clock("TORVIK_SRV_TEST_CLOCK", std::to_string(utcSeconds(2026, 3, 10, 1, 30, 0)));
    TorvikSrvTest::Installation inst;
    inst.configure({"synctask.backup.interval = 1"});
    addUsers(inst);
    const std::string day = "20260310";

    auto run = inst.start();
    ASSERT_TRUE(TorvikSrvTest::eventually([&] { return inst.hasLine("Trace|END BACKUP"); }, 30s));
    run->signal(SIGTERM);
    EXPECT_EQ(0, run->wait(60s));

    const fs::path file = inst.home / "torvik" / "data" / "backup" / day / "3.ics";
    EXPECT_EQ(Torvik::backupCalendarText(CALENDAR), TorvikTest::readFile(file));
    EXPECT_FALSE(fs::exists(file.parent_path() / "5.ics"));
    EXPECT_TRUE(inst.hasLine("Trace|BACKUP ID 3" + file.string()));
    const std::vector<std::string> system = inst.systemRecords();
    ASSERT_GE(system.size(), 3u);
    EXPECT_EQ("10000201|backup start.|NULL|torvik_qyx_srv|10|30|30", system[1]);
    EXPECT_EQ("10000202|backup end.|NULL|torvik_qyx_srv|10|30|30", system[2]);
    std::vector<TorvikTest::Record> own = TorvikTest::readRecords(
        inst.home / "torvik" / "data" / "log" / TorvikSrvTest::currentMonth() / "3");
    ASSERT_FALSE(own.empty());
    EXPECT_EQ((TorvikTest::Record{"10000203", "backup ics file created."}), own[0]);
}

// The first backup falls on today's local midnight plus the interval: started at 23:59:57 in Tokyo with the
// default interval of 24 hours, the run is due three seconds later, at the next midnight, and its files go
// to the directory of the new day (a run that came a moment early would take the day before).
TEST(ServiceBackupTest, TheFirstBackupFallsOnLocalMidnightPlusTheInterval) {
    ScopedVariable zone("TZ", "JST-9");
    ScopedVariable clock("TORVIK_SRV_TEST_CLOCK", std::to_string(utcSeconds(2026, 3, 10, 14, 59, 57)));
    TorvikSrvTest::Installation inst;
    inst.configure({"synctask.removePassingFiles.enable = true"});
    addUsers(inst);

    auto run = inst.start();
    ASSERT_TRUE(TorvikSrvTest::eventually([&] { return inst.hasLine("Trace|END BACKUP"); }, 30s));
    run->signal(SIGTERM);
    EXPECT_EQ(0, run->wait(60s));

    EXPECT_TRUE(inst.hasLine("Warning|TORVIK_SRV_TEST_CLOCK: the main task's clock starts at "
                             "2026-03-10T23:59:57+09:00"));
    EXPECT_TRUE(inst.hasLine("Trace|BACKUP DATE [2026-03-11T00:00:00+09:00] INTERVAL [86400000]"));
    EXPECT_TRUE(inst.hasLine("Trace|REMOVE PASSING FILES DATE [2026-03-11T00:00:00+09:00] INTERVAL [86400000]"));
    EXPECT_EQ(1, inst.countLines("Trace|START BACKUP"));
    const fs::path backup = inst.home / "torvik" / "data" / "backup";
    EXPECT_TRUE(fs::exists(backup / "20260311" / "3.ics"));
    EXPECT_FALSE(fs::exists(backup / "20260310"));
}
