// A backup recorded as created is read by other readers (libical and Python's icalendar, through
// tests/peer_reads.py) as they read the stored text: every component and line the library would
// refuse, fold into another or write back otherwise keeps the stored text, with the warning and
// its record, and ordinary calendars stay converted.
#include "BackupCalendarText.h"
#include "CalendarBackup.h"
#include "CICalendar/CICalendar.h"
#include "WorkerTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

using namespace TorvikTest;
using Poco::Message;

namespace {

const Record BACKUP_FILE{"10000203", "backup ics file created."};
const Record BACKUP_AS_STORED{"10000206", "backup ics file created as stored (calendar not readable)."};

std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(0, status) << command << "\n" << output;
    return output;
}

// What each peer makes of each (label, stored file, backup file): "label\tpeer" -> SAME, OTHERWISE,
// UNREAD (the peer cannot read the stored text) or CRASHED.
std::map<std::string, std::string> peerReadings(
    const boost::filesystem::path& scratch,
    const std::vector<std::tuple<std::string, boost::filesystem::path, boost::filesystem::path>>& pairs) {
    std::string listing;
    for (const auto& pair : pairs)
        listing += std::get<0>(pair) + "\t" + std::get<1>(pair).string() + "\t" + std::get<2>(pair).string() + "\n";
    const boost::filesystem::path list = scratch / "pairs.txt";
    writeFile(list, listing);
    std::map<std::string, std::string> readings;
    std::istringstream lines(runCommand("/usr/bin/python3 " TORVIK_SRV_TEST_SCRIPTS "/peer_reads.py " + list.string()));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t last = line.rfind('\t');
        if (last != std::string::npos) readings[line.substr(0, last)] = line.substr(last + 1);
    }
    return readings;
}

void expectReadAsStored(const std::map<std::string, std::string>& readings, const std::string& label) {
    for (const char* peer : {"libical", "icalendar"}) {
        const auto found = readings.find(label + "\t" + peer);
        ASSERT_NE(readings.end(), found) << label << " " << peer;
        EXPECT_TRUE(found->second == "SAME" || found->second == "UNREAD") << label << ": " << peer << " "
                                                                            << found->second;
    }
}

struct BackupHome {
    ServiceHome home;
    CapturedLogger log;
    boost::filesystem::path file(int userId) const {
        return home.path() / "torvik" / "data" / "backup" / "20240305" / (std::to_string(userId) + ".ics");
    }
    void run() { Torvik::backupCalendarsAt(log.logger(), Poco::LocalDateTime(0, 2024, 3, 5, 10, 0, 0, 0, 0)); }
};

const std::string HEAD = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
const std::string END = "END:VCALENDAR\r\n";
const std::string BERLIN =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
    "DTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

std::string event(const std::string& uid, const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240301T120000Z\r\nDTSTART;TZID=Europe/Berlin:20240304T100000\r\n"
           "SUMMARY:Team meeting\r\n" + lines + "END:VEVENT\r\n";
}

std::string calendar(const std::string& body) { return HEAD + BERLIN + body + END; }

}  // namespace

// Each way of losing a component or a line, in a small calendar: kept as stored, with the warning and
// the record of its own; and calendars close to them that lose nothing: converted as always. Either way
// both peers read the backup file as the stored text.
TEST(BackupFidelity, WhatTheLibraryWouldLoseIsBackedUpAsStoredAndEveryBackupReadsAsStored) {
    const std::string weekly = event("w", "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=10\r\n");
    const std::string moved = "BEGIN:VEVENT\r\nUID:w\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240311T100000\r\n"
                              "DTSTART;TZID=Europe/Berlin:20240311T120000\r\nSUMMARY:Moved\r\nEND:VEVENT\r\n";
    std::string lfcr;
    for (const char* line : {"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "UID:x", "SUMMARY:Team meeting",
                             "DTSTART:20240304T090000Z", "DTEND:20240304T100000Z", "END:VEVENT", "END:VCALENDAR"})
        lfcr += std::string(line) + "\n\r";
    const std::string element = "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\n"
                                "TZOFFSETTO:+0100\r\nEND:STANDARD\r\n";
    const std::string alarm = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
    std::string otherBerlin = BERLIN;
    otherBerlin.replace(otherBerlin.find("T030000"), 7, "T040000");
    std::string noTzid = BERLIN;
    noTzid.erase(noTzid.find("TZID:Europe/Berlin\r\n"), 20);
    std::string lowerTzid = BERLIN;
    lowerTzid.replace(lowerTzid.find("TZID:"), 5, "tzid:");
    std::string alarmInZone = BERLIN;
    alarmInZone.insert(alarmInZone.find("END:VTIMEZONE"), alarm);

    struct Case {
        const char* label;
        std::string stored;
        bool asStored;
    };
    const std::vector<Case> cases = {
        {"two events of one UID", calendar(event("a", "") + event("a", "LOCATION:Room 2\r\n")), true},
        {"an instance whose recurrence-id is in lower case", calendar(weekly + event("w", "recurrence-id:20240311T100000\r\n")),
         true},
        {"one RECURRENCE-ID text in two zones",
         calendar(weekly + moved + event("w", "RECURRENCE-ID;TZID=Asia/Tokyo:20240311T100000\r\n")), true},
        {"an alarm in a journal",
         calendar("BEGIN:VJOURNAL\r\nUID:j\r\nDTSTAMP:20240301T120000Z\r\nSUMMARY:Notes\r\n" + alarm + "END:VJOURNAL\r\n"),
         true},
        {"a STANDARD in an event", calendar(event("s", element)), true},
        {"a DAYLIGHT in a to-do", calendar("BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Figures\r\nBEGIN:DAYLIGHT\r\n"
                                           "DTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                                           "END:DAYLIGHT\r\nEND:VTODO\r\n"),
         true},
        {"an alarm in a zone", HEAD + alarmInZone + event("z", "") + END, true},
        {"a zone without TZID", HEAD + noTzid + event("z", "") + END, true},
        {"a zone whose TZID is in lower case", HEAD + lowerTzid + event("z", "") + END, true},
        {"a second zone of one TZID", HEAD + BERLIN + otherBerlin + event("z", "") + END, true},
        {"a line that starts with a form feed", calendar(event("f", "\fLOCATION:Room 4\r\n")), true},
        {"a DTEND that starts with a vertical tab", calendar(event("v", "\vDTEND:20240304T110000Z\r\n")), true},
        {"LF CR line ends", lfcr, true},
        {"a rule in lower case", calendar(event("r", "rrule:FREQ=WEEKLY;COUNT=10\r\n")), true},
        {"lists in lower case", calendar(event("l", "exdate:20240311T090000Z,20240318T090000Z\r\ncategories:Work,Plan\r\n")),
         true},
        {"a URI value named in lower case", calendar(event("u", "X-LINK;value=URI:geo:37.3,-122.0\r\n")), true},
        {"an escaped comma in a category", calendar(event("c", "CATEGORIES:Smith\\, John,Other\r\n")), true},
        {"an escaped comma in a resource", calendar(event("c", "RESOURCES:Room 1\\, Building A\r\n")), true},
        {"blanks before a parameter value", calendar(event("b", "ATTENDEE;CN=  Jane Doe:mailto:jane@example.com\r\n")),
         true},
        {"a line ending CR CR LF", HEAD + "BEGIN:VEVENT\r\nUID:cr\r\nSUMMARY:Team meeting\r\r\nEND:VEVENT\r\n" + END, true},
        // Lose nothing: converted.
        {"commas and semicolons in a summary", calendar(event("t", "DESCRIPTION:Lunch, then; a walk\\nback\r\n")), false},
        {"a producer's long forms of a duration, a rule and a date",
         calendar(event("g", "RRULE:FREQ=WEEKLY;WKST=MO;INTERVAL=1;BYDAY=+1MO\r\nEXDATE:20240311\r\n" + alarm +
                                 "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-P0DT0H10M0S\r\nEND:VALARM\r\n")),
         false},
        {"instances before their master", calendar(moved + weekly), false},
        {"lists and quoted parameters", calendar(event("q", "CATEGORIES:Work,Plan\r\nORGANIZER;CN=\"Doe, John\":mailto:"
                                                           "john@example.com\r\nX-Custom:one, two\r\n")),
         false},
        {"letter case the library matches", "begin:vcalendar\r\nBegin:VEvent\r\nUID:e\r\nend:vevent \r\nEND:VCALENDAR\r\n",
         false},
    };
    BackupHome h;
    std::vector<std::tuple<std::string, boost::filesystem::path, boost::filesystem::path>> pairs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int id = static_cast<int>(i) + 1;
        addUser(id, 20);
        addCalendarRow(id, cases[i].stored);
        const boost::filesystem::path stored = h.home.path() / ("stored-" + std::to_string(id) + ".ics");
        writeFile(stored, cases[i].stored);
        pairs.emplace_back(cases[i].label, stored, h.file(id));
    }
    h.run();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const int id = static_cast<int>(i) + 1;
        bool whole = cases[i].asStored;
        const std::string converted = Torvik::backupCalendarText(cases[i].stored, &whole);
        EXPECT_EQ(!cases[i].asStored, whole);
        EXPECT_EQ(cases[i].asStored ? cases[i].stored : converted, readFile(h.file(id)));
        EXPECT_EQ((std::vector<Record>{cases[i].asStored ? BACKUP_AS_STORED : BACKUP_FILE}), monthRecords(h.home, id));
    }
    const std::map<std::string, std::string> readings = peerReadings(h.home.path(), pairs);
    for (const Case& c : cases) expectReadAsStored(readings, c.label);
}

// Generated calendars of real producers' shapes, each with one feature a reader can lose, backed up by
// the job: every backup reads as the stored text in both peers, and the calendars without such a
// feature are converted.
TEST(BackupFidelity, GeneratedCalendarsOfProducersShapesReadAsStored) {
    BackupHome h;
    const boost::filesystem::path shapes = h.home.path() / "shapes";
    std::istringstream listing(runCommand("/usr/bin/python3 " TORVIK_SRV_TEST_SCRIPTS "/calendar_shapes.py " +
                                          shapes.string()));
    std::vector<std::tuple<std::string, boost::filesystem::path, boost::filesystem::path>> pairs;
    std::map<int, std::string> shapeOf;
    int id = 0;
    for (std::string line; std::getline(listing, line);) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(std::string::npos, tab) << line;
        const boost::filesystem::path stored = line.substr(tab + 1);
        ++id;
        addUser(id, 20);
        addCalendarRow(id, readFile(stored));
        shapeOf[id] = line.substr(0, tab);
        pairs.emplace_back(line.substr(0, tab) + " " + stored.filename().string(), stored, h.file(id));
    }
    ASSERT_EQ(14 * 12, id);
    h.run();
    std::map<std::string, int> converted;
    for (const auto& entry : shapeOf) {
        const std::vector<Record> records = monthRecords(h.home, entry.first);
        ASSERT_EQ(1u, records.size());
        if (records.front() == BACKUP_FILE) ++converted[entry.second];
    }
    // Ordinary calendars, with instances in any order, stay converted; every odd one is kept as stored.
    EXPECT_EQ(12, converted["plain"]);
    EXPECT_EQ(12, converted["instance-order"]);
    EXPECT_EQ(24u, [&] {
        std::size_t n = 0;
        for (const auto& entry : converted) n += static_cast<std::size_t>(entry.second);
        return n;
    }());
    const std::map<std::string, std::string> readings = peerReadings(h.home.path(), pairs);
    for (const auto& pair : pairs) expectReadAsStored(readings, std::get<0>(pair));
}

// Every corpus calendar that the library reads whole is converted into a text both peers read as the
// stored one. Each is converted in a process of its own with an empty zone store, as the first calendar
// of a run: a zone that another calendar defined would be added to it.
TEST(BackupFidelity, EveryConvertedCorpusBackupReadsAsStored) {
    const char* corpus = std::getenv("TORVIK_CORPUS_DIR");
    if (corpus == nullptr || *corpus == '\0' || !boost::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus";
    TempDir scratch;
    std::vector<std::tuple<std::string, boost::filesystem::path, boost::filesystem::path>> pairs;
    std::size_t files = 0;
    for (boost::filesystem::recursive_directory_iterator it(corpus), end; it != end; ++it) {
        if (!boost::filesystem::is_regular_file(it->path())) continue;
        const std::string extension = it->path().extension().string();
        if (extension == ".md" || extension == ".tsv") continue;
        ++files;
        const boost::filesystem::path backup = scratch.path() / (std::to_string(files) + ".ics");
        const pid_t child = fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            // As the first calendar of a run: the zones earlier tests of this process stored are gone.
            iCal::CICalendar::GetTimezoneStore().GetVTimezones().RemoveAll();
            // Only what the conversion throws ends the child otherwise: its status tells.
            bool whole = false;
            const std::string text = Torvik::backupCalendarText(readFile(it->path()), &whole);
            if (whole) writeFile(backup, text);
            _exit(whole ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2)) << it->path();
        if (WEXITSTATUS(status) == 0) pairs.emplace_back(it->path().string(), it->path(), backup);
    }
    ASSERT_GT(files, 900u);
    ASSERT_GT(pairs.size(), 800u);
    const std::map<std::string, std::string> readings = peerReadings(scratch.path(), pairs);
    for (const auto& pair : pairs) expectReadAsStored(readings, std::get<0>(pair));
}
