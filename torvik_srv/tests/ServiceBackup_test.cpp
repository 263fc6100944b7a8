// The real program's backup job on a temporary installation: with an interval of one hour its first due
// moment (01:00 local) has passed, so it runs at once after the start.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "BackupCalendarText.h"
#include "ServiceProcess.h"
#include "WorkerTestSupport.h"

using namespace std::chrono_literals;
namespace fs = boost::filesystem;

namespace {

// Sets TZ for this process and the programs it starts so that the local time lies between 01:00 and 22:59,
// where a backup with an interval of one hour is due at once and no midnight comes during the test.
class DaytimeZone {
public:
    DaytimeZone() {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        // POSIX TZ offsets are west of UTC: "ZZZ-3" is three hours ahead.
        const char* zone = utc.tm_hour < 1 ? "ZZZ-3" : utc.tm_hour >= 23 ? "ZZZ+3" : "UTC0";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~DaytimeZone() {
        if (hadOld_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    DaytimeZone(const DaytimeZone&) = delete;
    DaytimeZone& operator=(const DaytimeZone&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

std::string localDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

}  // namespace

TEST(ServiceBackupTest, TheBackupJobWritesTheStoredCalendarsAndItsRecords) {
    DaytimeZone zone;
    TorvikSrvTest::Installation inst;
    inst.configure({"synctask.backup.interval = 1"});
    TorvikSrvTest::Database users(TorvikSrvTest::usersDatabasePath(inst.home));
    TorvikSrvTest::createUsersTable(users);
    TorvikSrvTest::addUser(users, 3, 0, 0);
    TorvikSrvTest::addUser(users, 5, 0, 0);
    const std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
    {
        TorvikSrvTest::Database db(inst.home / "torvik" / "data" / "users" / "3" / "calendar");
        db.exec("CREATE TABLE calendar(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, users_id INTEGER "
                "NOT NULL, data TEXT, cache TEXT, register_datetime TEXT, update_datetime TEXT, version_no INTEGER)");
        db.exec("INSERT INTO calendar(users_id,data) VALUES(3,'" + calendar + "')");
    }
    const std::string day = localDay();

    auto run = inst.start();
    ASSERT_TRUE(TorvikSrvTest::eventually([&] { return inst.hasLine("Trace|END BACKUP"); }, 30s));
    run->signal(SIGTERM);
    EXPECT_EQ(0, run->wait(60s));

    const fs::path file = inst.home / "torvik" / "data" / "backup" / day / "3.ics";
    EXPECT_EQ(Torvik::backupCalendarText(calendar), TorvikTest::readFile(file));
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
