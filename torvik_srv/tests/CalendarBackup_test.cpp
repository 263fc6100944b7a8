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
    // The storage library's code page 932 text, readable in the UTF-8 log.
    EXPECT_EQ("ERROR BACKUP ID 4 : 2\xe3\x81\xa4\xe4\xbb\xa5\xe4\xb8\x8a\xe3\x81\xae\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf"
              "\xe3\x82\x92\xe5\x8f\x96\xe5\xbe\x97\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f",
              errors[0]);
    EXPECT_EQ(0u, errors[1].rfind("ERROR BACKUP ID 6 : ", 0)) << errors[1];
    EXPECT_EQ(0u, errors[2].rfind("ERROR BACKUP ID 7 : ", 0)) << errors[2];
    EXPECT_NE(std::string::npos, errors[2].find("7.ics")) << errors[2];
    std::vector<std::string> traces = h.lines(Message::PRIO_TRACE);
    EXPECT_EQ("END BACKUP", traces.back());
}

namespace {

// A stored calendar as a client keeps it: LF line endings, private calendar-level properties, a time zone,
// a recurring event with an overriding instance and an alarm, a to-do.
const std::string STORED_CALENDAR =
    "BEGIN:VCALENDAR\n"
    "VERSION:2.0\n"
    "PRODID:-//hovanta//client//EN\n"
    "X-VEZIDIZE-PRIVATE-METHOD:PUT\n"
    "X-VEZIDIZE-PRIVATE-RURL:/calendars/12/\n"
    "X-VEZIDIZE-PRIVATE-ETAG:\"abc\"\n"
    "X-VEZIDIZE-NEEDS-ITIP:TRUE\n"
    "X-VEZIDIZE-IDENTITY:12\n"
    "PENDING:1\n"
    "X-WR-CALNAME:Work\n"
    "BEGIN:VTIMEZONE\n"
    "TZID:Asia/Tokyo\n"
    "BEGIN:STANDARD\n"
    "DTSTART:19700101T000000\n"
    "TZOFFSETFROM:+0900\n"
    "TZOFFSETTO:+0900\n"
    "TZNAME:JST\n"
    "END:STANDARD\n"
    "END:VTIMEZONE\n"
    "BEGIN:VEVENT\n"
    "UID:weekly@example.jp\n"
    "DTSTAMP:20240301T000000Z\n"
    "DTSTART;TZID=Asia/Tokyo:20240304T100000\n"
    "DTEND;TZID=Asia/Tokyo:20240304T110000\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO\n"
    "SUMMARY:Weekly review\\, team A\n"
    "X-VEZIDIZE-NEEDS-ITIP:TRUE\n"
    "X-VEZIDIZE-PRIVATE-RURL:/calendars/12/weekly.ics\n"
    "BEGIN:VALARM\n"
    "ACTION:DISPLAY\n"
    "TRIGGER:-PT10M\n"
    "DESCRIPTION:Review\n"
    "END:VALARM\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "UID:weekly@example.jp\n"
    "RECURRENCE-ID;TZID=Asia/Tokyo:20240311T100000\n"
    "DTSTART;TZID=Asia/Tokyo:20240311T140000\n"
    "SUMMARY:Weekly review (moved)\n"
    "END:VEVENT\n"
    "BEGIN:VTODO\n"
    "UID:todo@example.jp\n"
    "SUMMARY:Prepare the quarterly figures for the management meeting on Friday afternoon\n"
    "DUE;VALUE=DATE:20240308\n"
    "END:VTODO\n"
    "END:VCALENDAR\n";

const std::string STORED_CALENDAR_BACKUP =
    "BEGIN:VCALENDAR\r\n"
    "CALSCALE:GREGORIAN\r\n"
    "PRODID:-//Torvik//Torvik Calendar Backup//EN\r\n"
    "VERSION:2.0\r\n"
    "X-WR-CALNAME:Work\r\n"
    "BEGIN:VTIMEZONE\r\n"
    "TZID:Asia/Tokyo\r\n"
    "BEGIN:STANDARD\r\n"
    "DTSTART:19700101T000000\r\n"
    "TZNAME:JST\r\n"
    "TZOFFSETFROM:+0900\r\n"
    "TZOFFSETTO:+0900\r\n"
    "END:STANDARD\r\n"
    "END:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\n"
    "DTSTART;TZID=Asia/Tokyo:20240311T140000\r\n"
    "RECURRENCE-ID;TZID=Asia/Tokyo:20240311T100000\r\n"
    "SUMMARY:Weekly review (moved)\r\n"
    "UID:weekly@example.jp\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "DTEND;TZID=Asia/Tokyo:20240304T110000\r\n"
    "DTSTAMP:20240301T000000Z\r\n"
    "DTSTART;TZID=Asia/Tokyo:20240304T100000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
    "SUMMARY:Weekly review\\, team A\r\n"
    "UID:weekly@example.jp\r\n"
    "X-VEZIDIZE-NEEDS-ITIP:TRUE\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:Review\r\n"
    "TRIGGER:-PT10M\r\n"
    "END:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VTODO\r\n"
    "DUE;VALUE=DATE:20240308\r\n"
    "SUMMARY:Prepare the quarterly figures for the management meeting on Friday\r\n"
    "  afternoon\r\n"
    "UID:todo@example.jp\r\n"
    "END:VTODO\r\n"
    "END:VCALENDAR\r\n";

}  // namespace

// A real calendar in the user's calendar database: the file holds exactly what the library writes.
TEST(CalendarBackup, ARealCalendarIsWrittenByteForByte) {
    BackupHome h;
    addUser(12, 20);
    addCalendarRow(12, STORED_CALENDAR);
    h.run(localAt(2024, 3, 5, 10, 0, 0));
    const boost::filesystem::path file = h.dayDirectory("20240305") / "12.ics";
    EXPECT_EQ(STORED_CALENDAR_BACKUP, readFile(file));
    EXPECT_EQ((std::vector<Record>{BACKUP_FILE}), monthRecords(h.home, 12));

    // A second reader takes the file as the calendar it is.
    const std::string script =
        "import icalendar\n"
        "cal = icalendar.Calendar.from_ical(open('" + file.string() + "', 'rb').read())\n"
        "for c in cal.walk():\n"
        "    if c.name in ('VEVENT', 'VTODO'):\n"
        "        print(c.name, c.get('UID'), c.get('SUMMARY'), c.decoded('DTSTART').isoformat() if 'DTSTART' in c else '-')\n"
        "    if c.name == 'VALARM': print('VALARM', c.get('DESCRIPTION'))\n";
    const boost::filesystem::path scriptPath = h.home.path() / "reader.py";
    writeFile(scriptPath, script);
    std::string output;
    if (FILE* pipe = popen(("/usr/bin/python3 " + scriptPath.string()).c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ASSERT_EQ(0, pclose(pipe)) << output;
    }
    EXPECT_EQ("VEVENT weekly@example.jp Weekly review (moved) 2024-03-11T14:00:00+09:00\n"
              "VEVENT weekly@example.jp Weekly review, team A 2024-03-04T10:00:00+09:00\n"
              "VALARM Review\n"
              "VTODO todo@example.jp Prepare the quarterly figures for the management meeting on Friday afternoon -\n",
              output);
}

// A stored text that the library refuses, or that holds no calendar, is backed up as it is stored, byte for byte,
// under the usual name, with a warning naming the user and a record of its own; one that the library reads is
// backed up as the library writes it, with the created-file record. Restoring an empty or cut calendar would
// wipe the user's calendar.
TEST(CalendarBackup, UnreadableCalendarsAreBackedUpAsStored) {
    struct Case {
        int id;
        std::string stored;
        bool asStored;
    };
    const std::vector<Case> cases = {
        // VERSION 1.0 after the first event: the library would keep only that event.
        {3,
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:first\r\nEND:VEVENT\r\nVERSION:1.0\r\n"
         "BEGIN:VEVENT\r\nUID:second\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         true},
        // VERSION 9.9 first, with line feeds only, a byte that is no UTF-8 and no line end at the end.
        {4, "BEGIN:VCALENDAR\nVERSION:9.9\nBEGIN:VEVENT\nUID:x\nSUMMARY:caf\xe9\nEND:VEVENT\nEND:VCALENDAR", true},
        {5, "BEGIN:VCALENDAR\r\nCALSCALE:JULIAN\r\nBEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", true},
        // No calendar at all: a vCard, and a lone event.
        {6, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Someone\r\nEND:VCARD\r\n", true},
        {7, "BEGIN:VEVENT\r\nUID:lone\r\nEND:VEVENT\r\n", true},
        // Read whole: backed up as the library writes it, as always.
        {8, CALENDAR_3, false},
        {9, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nCALSCALE:GREGORIAN\r\nEND:VCALENDAR\r\n", false},
    };
    BackupHome h;
    for (const Case& c : cases) {
        addUser(c.id, 20);
        addCalendarRow(c.id, c.stored);
    }
    h.run(localAt(2024, 3, 5, 10, 0, 0));

    const Record asStored{"10000206", "backup ics file created as stored (calendar not readable)."};
    std::vector<std::string> expectedWarnings;
    std::vector<std::string> expectedTraces{"START BACKUP"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const boost::filesystem::path file = h.dayDirectory("20240305") / (std::to_string(c.id) + ".ics");
        EXPECT_EQ(c.asStored ? c.stored : Torvik::backupCalendarText(c.stored), readFile(file));
        EXPECT_EQ((std::vector<Record>{c.asStored ? asStored : BACKUP_FILE}), monthRecords(h.home, c.id));
        if (c.asStored) {
            expectedWarnings.push_back("WARNING BACKUP ID " + std::to_string(c.id) +
                                       " : not a readable calendar, backed up as stored");
        }
        expectedTraces.push_back("BACKUP ID " + std::to_string(c.id) + file.string());
    }
    expectedTraces.push_back("END BACKUP");
    EXPECT_EQ(expectedWarnings, h.lines(Message::PRIO_WARNING));
    EXPECT_EQ(expectedTraces, h.lines(Message::PRIO_TRACE));
    EXPECT_TRUE(h.lines(Message::PRIO_ERROR).empty());
    EXPECT_EQ((std::vector<Record>{BACKUP_START, BACKUP_END}), monthRecords(h.home, 0));
}

// Every stored byte reaches the backup: a text with NUL bytes, or data that is no text (a BLOB in UTF-16), is
// backed up as stored, byte for byte, with the warning and its record, unless the library reads it whole; so is a
// calendar that the library does not read to its end (a stray END:VCALENDAR before later events, events after the
// calendar's end, an event without its END line). A calendar with blank lines after its end is read whole.
TEST(CalendarBackup, EveryStoredByteIsBackedUpOrTheTextKeptAsStored) {
    const auto event = [](const std::string& uid) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART:20240305T090000Z\r\nSUMMARY:" + uid + "\r\nEND:VEVENT\r\n";
    };
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    const std::string end = "END:VCALENDAR\r\n";
    const std::string fiveEvents = event("e1") + event("e2") + event("e3") + event("e4") + event("e5");
    std::string withNul = head + fiveEvents + end;
    withNul[withNul.find("UID:e1") + 3] = '\0';
    std::string nulInAValue = head + fiveEvents + end;
    nulInAValue[nulInAValue.find("SUMMARY:e1") + 9] = '\0';
    std::string utf16 = "\xFF\xFE";
    for (char c : head + fiveEvents + end) {
        utf16 += c;
        utf16 += '\0';
    }
    struct Case {
        int id;
        std::string stored;
        bool blob;
        bool asStored;
    };
    const std::vector<Case> cases = {
        {3, withNul, false, true},
        {4, utf16, true, true},
        {5, head + event("e1") + end + event("e2") + event("e3") + event("e4") + event("e5") + end, false, true},
        {6, head + fiveEvents + end + head + event("second") + end, false, true},
        {7, head + fiveEvents + end + "appended by another program\r\n", false, true},
        {8, head + fiveEvents + "BEGIN:VEVENT\r\nUID:cut\r\nSUMMARY:cut off\r\n" + end, false, true},
        {9, head + fiveEvents + "BEGIN:VEVENT\r\nUID:cut\r\n", false, true},
        // Read whole: a NUL byte inside a value the library holds, a BLOB of UTF-8 text, blank lines after the end.
        {10, nulInAValue, false, false},
        {11, head + fiveEvents + end, true, false},
        {12, head + fiveEvents + end + "\r\n  \r\n\r\n", false, false},
    };
    BackupHome h;
    for (const Case& c : cases) {
        addUser(c.id, 20);
        addCalendarRowBytes(c.id, c.stored, c.blob);
    }
    h.run(localAt(2024, 3, 5, 10, 0, 0));

    const Record asStored{"10000206", "backup ics file created as stored (calendar not readable)."};
    std::vector<std::string> expectedWarnings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const boost::filesystem::path file = h.dayDirectory("20240305") / (std::to_string(c.id) + ".ics");
        const std::string written = readFile(file);
        EXPECT_EQ(c.asStored ? c.stored : Torvik::backupCalendarText(c.stored), written);
        EXPECT_EQ((std::vector<Record>{c.asStored ? asStored : BACKUP_FILE}), monthRecords(h.home, c.id));
        if (c.asStored) {
            expectedWarnings.push_back("WARNING BACKUP ID " + std::to_string(c.id) +
                                       " : not a readable calendar, backed up as stored");
        } else {
            for (const char* uid : {"UID:e1", "UID:e2", "UID:e3", "UID:e4", "UID:e5"})
                EXPECT_NE(written.find(uid), std::string::npos) << uid;
        }
    }
    EXPECT_EQ(expectedWarnings, h.lines(Message::PRIO_WARNING));
    EXPECT_TRUE(h.lines(Message::PRIO_ERROR).empty());
    EXPECT_EQ((std::vector<Record>{BACKUP_START, BACKUP_END}), monthRecords(h.home, 0));
}

// Whether the library read the text as a calendar, as the job is told it.
TEST(CalendarBackup, TheConversionTellsWhetherTheTextWasReadAsACalendar) {
    struct Case {
        const char* stored;
        bool read;
    };
    const Case cases[] = {
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", true},
        {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nCALSCALE:GREGORIAN\r\nEND:VCALENDAR\r\n", true},
        {"BEGIN:VCALENDAR\r\nVERSION:1.0\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nCALSCALE:gregorian\r\nEND:VCALENDAR\r\n", false},
        {"not a calendar at all\r\n", false},
        {"", false},
        // Not read to the end: text after the calendar, a second calendar, a component or the calendar not ended.
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:after\r\nEND:VEVENT\r\n", false},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\nBEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nBEGIN:VEVENT\r\nUID:e\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         false},
        {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\n", false},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n\r\n \t\r\n", true},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR", true},
        // Lines dropped or held in another form than they stand: text before the calendar, a line that is no
        // property (in the calendar, a component, an alarm, an unknown block), stray BEGIN and END lines, a line
        // starting with white space after an empty one, an unknown block without its END line, one whose inner
        // component its END line closes, and a known component's begin line inside another.
        {"written by hand\r\nBEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nX-APPLE-RADIUS=49.9\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nORGANIZER;CN=Sixt SE\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nBEGIN:VALARM\r\nno property\r\nEND:VALARM\r\nEND:VEVENT\r\n"
         "END:VCALENDAR\r\n",
         false},
        {"BEGIN:VCALENDAR\r\nBEGIN:X-A\r\nno property\r\nEND:X-A\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nEND:VTODO\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\n\r\n\tX-TAB:y\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nBEGIN:X-A\r\n\r\n X-B:2\r\nEND:X-A\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nBEGIN:X-FOO\r\nX-A:1\r\nBEGIN:VEVENT\r\nUID:e\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\n\tX\r\nUID:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", false},
        {"BEGIN:VCALENDAR\r\nBEGIN:X-A\r\nBEGIN:X-B\r\nX-P:1\r\nEND:X-A\r\nEND:VCALENDAR\r\n", false},
        // Held as they stand: blank lines inside components, unknown blocks that nest, any letter case.
        {"BEGIN:VCALENDAR\r\n\r\nBEGIN:VEVENT\r\nUID:e\r\n  \r\nEND:VEVENT\r\n\r\nEND:VCALENDAR\r\n", true},
        {"BEGIN:VCALENDAR\r\nBEGIN:X-A\r\nBEGIN:X-B\r\nX-P:1\r\nEND:X-B\r\nEND:X-A\r\nEND:VCALENDAR\r\n", true},
        {"begin:vcalendar\r\nBegin:VEvent\r\nUID:e\r\nend:vevent \r\nEND:VCALENDAR\r\n", true},
    };
    for (const Case& c : cases) {
        bool read = !c.read;
        const std::string text = Torvik::backupCalendarText(c.stored, &read);
        EXPECT_EQ(c.read, read) << c.stored;
        EXPECT_EQ(Torvik::backupCalendarText(c.stored), text) << c.stored;
    }
}

// A time zone that a calendar uses without defining it comes from a calendar read earlier in the process.
TEST(CalendarBackup, ZonesDefinedByAnEarlierCalendarAreAdded) {
    const std::string defining =
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Backup/Shared\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nEND:VCALENDAR\r\n";
    const std::string using_ =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:u\r\nDTSTART;TZID=Backup/Shared:20240101T100000\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    Torvik::backupCalendarText(defining);
    const std::string text = Torvik::backupCalendarText(using_);
    EXPECT_NE(std::string::npos, text.find("END:VTIMEZONE\r\nBEGIN:VEVENT\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("TZID:Backup/Shared\r\nBEGIN:STANDARD")) << text;
}

// What one user put into a zone besides its definition stays in that user's backup.
TEST(CalendarBackup, AZoneFromAnotherUsersCalendarCarriesOnlyItsDefinition) {
    const std::string defining =
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Backup/Private\r\nX-NOTE:user 12 only\r\n"
        "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\n"
        "TZNAME;X-WHO=user 12 only:MSK\r\nCOMMENT:user 12 only\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;TZID=Backup/Private:20240101T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const std::string using_ =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTART;TZID=Backup/Private:20240101T100000\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    EXPECT_NE(std::string::npos, Torvik::backupCalendarText(defining).find("X-NOTE:user 12 only"));
    EXPECT_EQ("BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\nPRODID:-//Torvik//Torvik Calendar Backup//EN\r\nVERSION:2.0\r\n"
              "BEGIN:VTIMEZONE\r\nTZID:Backup/Private\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZNAME:MSK\r\n"
              "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
              "BEGIN:VEVENT\r\nDTSTART;TZID=Backup/Private:20240101T100000\r\nUID:b\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
              Torvik::backupCalendarText(using_));
}

// A calendar of events without UID is backed up with every event, in the order stored.
TEST(CalendarBackup, EventsWithoutUIDAreAllBackedUp) {
    std::string stored = "BEGIN:VCALENDAR\r\n";
    std::string expected = "BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\nPRODID:-//Torvik//Torvik Calendar Backup//EN\r\n"
                           "VERSION:2.0\r\n";
    for (int i = 0; i < 128; ++i) {
        const std::string event = "BEGIN:VEVENT\r\nSUMMARY:event " + std::to_string(i) + "\r\nEND:VEVENT\r\n";
        stored += event;
        expected += event;
    }
    EXPECT_EQ(expected + "END:VCALENDAR\r\n", Torvik::backupCalendarText(stored + "END:VCALENDAR\r\n"));
}

TEST(CalendarBackup, EveryPrivateCalendarPropertyIsRemoved) {
    // Spelt out here, not read from the list the code uses, so that a name missing from that
    // list or misspelt in it shows.
    const char* const removed[] = {"X-VEZIDIZE-PRIVATE-METHOD", "X-VEZIDIZE-PRIVATE-RURL", "X-VEZIDIZE-PRIVATE-ETAG",
                                   "X-VEZIDIZE-SPEAK-TEXT",     "X-VEZIDIZE-LAST-TRIGGER", "X-VEZIDIZE-ALARM-STATUS",
                                   "PENDING",                   "COMPLETED",               "DISABLED",
                                   "X-VEZIDIZE-IDENTITY",       "X-VEZIDIZE-NEEDS-ITIP"};
    std::string stored = "BEGIN:VCALENDAR\r\n";
    for (const char* name : removed) stored += std::string(name) + ":x\r\n" + name + ":y\r\n";
    // Only the exact names go: other cases and the same names inside a component stay.
    stored += "X-KEPT:z\r\npending:p\r\nBEGIN:VEVENT\r\nUID:e\r\nX-VEZIDIZE-NEEDS-ITIP:TRUE\r\nEND:VEVENT\r\n"
              "END:VCALENDAR\r\n";
    EXPECT_EQ("BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\nPRODID:-//Torvik//Torvik Calendar Backup//EN\r\nVERSION:2.0\r\n"
              "X-KEPT:z\r\npending:p\r\nBEGIN:VEVENT\r\nUID:e\r\nX-VEZIDIZE-NEEDS-ITIP:TRUE\r\nEND:VEVENT\r\n"
              "END:VCALENDAR\r\n",
              Torvik::backupCalendarText(stored));
}
