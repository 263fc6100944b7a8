#include "BackupCalendarText.h"
#include "CalendarBackup.h"
#include "ReplacingFileWriter.h"
#include "WorkerTestSupport.h"

#include <gtest/gtest.h>

using namespace TorvikTest;
using Poco::Message;
using Torvik::backupCalendarsAt;

namespace {

const std::string CALENDAR_3 =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:3@test\r\n"
    "DTSTART:20240305T090000Z\r\nSUMMARY:Three\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

const Record BACKUP_START{"10000201", "backup start."};
const Record BACKUP_END{"10000202", "backup end."};
const Record BACKUP_FILE{"10000203", "backup ics file created."};

Poco::LocalDateTime localAt(int year, int month, int day, int hour, int minute, int second) {
    return Poco::LocalDateTime(0, year, month, day, hour, minute, second, 0, 0);
}

struct BackupHome {
    ServiceHome home;
    CapturedLogger log;

    boost::filesystem::path dayDirectory(const std::string& name) const {
        return home.path() / "torvik" / "data" / "backup" / name;
    }
    std::vector<std::string> lines(Message::Priority priority) const {
        std::vector<std::string> result;
        for (const LogLine& line : log.channel().lines()) {
            if (line.priority == priority) result.push_back(line.text);
        }
        return result;
    }
    void run(const Poco::LocalDateTime& start) { backupCalendarsAt(log.logger(), start); }
};

}  // namespace

TEST(CalendarBackup, WritesOneFilePerStoredCalendarWithItsRecords) {
    BackupHome h;
    addUser(0, 0);
    addUser(3, 20);
    addUser(5, 0);
    addUser(6, 10);
    addUser(9, -1);
    addCalendarRow(3, CALENDAR_3);
    addCalendarRow(6, "");           // an empty text: nothing to back up
    addCalendarRow(9, CALENDAR_3);   // a negative status is no registered user

    h.run(localAt(2024, 3, 5, 10, 30, 0));

    boost::filesystem::path day = h.dayDirectory("20240305");
    boost::filesystem::path file = day / "3.ics";
    EXPECT_EQ(Torvik::backupCalendarText(CALENDAR_3), readFile(file));
    std::vector<std::string> names;
    for (boost::filesystem::directory_iterator it(day), end; it != end; ++it) names.push_back(it->path().filename().string());
    EXPECT_EQ((std::vector<std::string>{"3.ics"}), names);

    EXPECT_EQ((std::vector<Record>{BACKUP_START, BACKUP_END}), monthRecords(h.home, 0));
    EXPECT_EQ((std::vector<Record>{BACKUP_FILE}), monthRecords(h.home, 3));
    EXPECT_TRUE(monthRecords(h.home, 5).empty());
    EXPECT_TRUE(monthRecords(h.home, 6).empty());
    EXPECT_EQ((std::vector<std::string>{"START BACKUP", "BACKUP ID 3" + file.string(), "END BACKUP"}),
              h.lines(Message::PRIO_TRACE));
    EXPECT_TRUE(h.lines(Message::PRIO_ERROR).empty());
}

TEST(CalendarBackup, ASecondRunOnTheSameDayReplacesTheFileWhole) {
    BackupHome h;
    addUser(3, 20);
    addCalendarRow(3, CALENDAR_3);
    h.run(localAt(2024, 3, 5, 1, 0, 0));
    setCalendarData(3, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    h.run(localAt(2024, 3, 5, 2, 0, 0));

    EXPECT_EQ(Torvik::backupCalendarText("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"),
              readFile(h.dayDirectory("20240305") / "3.ics"));
    EXPECT_EQ((std::vector<Record>{BACKUP_FILE, BACKUP_FILE}), monthRecords(h.home, 3));
}

TEST(CalendarBackup, EveryFileOfARunGoesToTheDayTheRunStarted) {
    BackupHome h;
    addUser(3, 20);
    addCalendarRow(3, CALENDAR_3);
    h.run(localAt(2024, 12, 31, 23, 59, 59));
    EXPECT_TRUE(boost::filesystem::exists(h.dayDirectory("20241231") / "3.ics"));
    EXPECT_EQ("20250101", Torvik::backupDayDirectoryName(localAt(2025, 1, 1, 0, 0, 0)));
}

// One user's failure is logged and the run goes on: the users after it get their files, the end record is
// written, and a file that could not be written keeps that day's earlier file and gets no record.
TEST(CalendarBackup, AUsersFailureIsLoggedAndTheRunGoesOn) {
    BackupHome h;
    for (int id : {4, 6, 7, 8}) addUser(id, 20);
    addCalendarRow(4, CALENDAR_3);
    addCalendarRow(4, CALENDAR_3);  // two rows for one user
    boost::filesystem::path garbage = userPath(PATH_CALENDAR_DB, "6");
    writeFile(garbage, std::string(4096, 'x'));  // not a database
    addCalendarRow(7, CALENDAR_3);
    addCalendarRow(8, CALENDAR_3);

    boost::filesystem::path day = h.dayDirectory("20240305");
    boost::filesystem::create_directories(day);
    writeFile(day / "7.ics", "earlier file of the day");
    boost::filesystem::create_directories(Torvik::replacingTempPath((day / "7.ics").string()) + "/blocked");

    h.run(localAt(2024, 3, 5, 10, 0, 0));

    EXPECT_EQ("earlier file of the day", readFile(day / "7.ics"));
    EXPECT_EQ(Torvik::backupCalendarText(CALENDAR_3), readFile(day / "8.ics"));
    EXPECT_FALSE(boost::filesystem::exists(day / "4.ics"));
    EXPECT_FALSE(boost::filesystem::exists(day / "6.ics"));
    EXPECT_EQ((std::vector<Record>{BACKUP_START, BACKUP_END}), monthRecords(h.home, 0));
    for (int id : {4, 6, 7}) EXPECT_TRUE(monthRecords(h.home, id).empty()) << id;
    EXPECT_EQ((std::vector<Record>{BACKUP_FILE}), monthRecords(h.home, 8));

    std::vector<std::string> errors = h.lines(Message::PRIO_ERROR);
    ASSERT_EQ(3u, errors.size());
    EXPECT_EQ(0u, errors[0].rfind("ERROR BACKUP ID 4 : ", 0)) << errors[0];
    EXPECT_EQ(0u, errors[1].rfind("ERROR BACKUP ID 6 : ", 0)) << errors[1];
    EXPECT_EQ(0u, errors[2].rfind("ERROR BACKUP ID 7 : ", 0)) << errors[2];
    EXPECT_NE(std::string::npos, errors[2].find("7.ics")) << errors[2];
    std::vector<std::string> traces = h.lines(Message::PRIO_TRACE);
    EXPECT_EQ("END BACKUP", traces.back());
}
