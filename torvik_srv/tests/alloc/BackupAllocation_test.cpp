// The backup conversion when memory runs out: a program of its own, because it replaces
// operator new so that the test's thread can make any one allocation fail. Every failure while
// a calendar is read, kept or written must reach the caller as an exception, and nothing of it
// may stay behind: the next conversion on the same thread is whole, byte for byte what a
// conversion that met no failure writes. The backup job then records the user's failure and
// goes on with the next user.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BackupCalendarText.h"
#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarRecurrence.h"
#include "CICalendar/CICalendarRecurrenceSet.h"
#include "CICalendar/CICalendarVTimezone.h"
#include "CalendarBackup.h"
#include "WorkerTestSupport.h"

namespace {

// Armed only on the thread that arms it: the logger and the storage may run threads of their
// own. Counted are the allocations of at least tCountFrom bytes; the one after tPass of them fails.
thread_local bool tArmed = false;
thread_local std::size_t tCountFrom = 0;
thread_local long tPass = 0;
thread_local bool tFailed = false;

void* Allocate(std::size_t size) {
    if (tArmed && size >= tCountFrom && tPass-- == 0) {
        tFailed = true;
        throw std::bad_alloc();
    }
    if (void* room = std::malloc(size == 0 ? 1 : size)) return room;
    throw std::bad_alloc();
}

// Makes one allocation of this thread fail while it lives: the one after `pass` allocations of
// at least `from` bytes.
class FailingAllocation {
public:
    FailingAllocation(long pass, std::size_t from) {
        tCountFrom = from;
        tPass = pass;
        tFailed = false;
        tArmed = true;
    }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    ~FailingAllocation() { tArmed = false; }
    bool failed() const { return tFailed; }
};

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The forms that answer null instead of throwing fail alike (a sort then does without its
// buffer), and every form frees what the others allocate.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* room) noexcept { std::free(room); }
void operator delete[](void* room) noexcept { std::free(room); }
void operator delete(void* room, std::size_t) noexcept { std::free(room); }
void operator delete[](void* room, std::size_t) noexcept { std::free(room); }
void operator delete(void* room, const std::nothrow_t&) noexcept { std::free(room); }
void operator delete[](void* room, const std::nothrow_t&) noexcept { std::free(room); }

namespace {

// Zones, a master with instances, alarms with and without cache texts, a to-do and values of
// many types: the reading, keeping and writing of each allocate in their own ways.
const std::string CALENDAR =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Alloc//Test//EN\r\nX-WR-CALNAME:failing\r\n"
    "X-VEZIDIZE-PRIVATE-ETAG:dropped\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Alloc/Zone\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:AZT\r\n"
    "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:AZST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nUID:m@alloc\r\nSEQUENCE:2\r\nDTSTAMP:20240101T000000Z\r\n"
    "DTSTART;TZID=Alloc/Zone:20240105T100000\r\nDURATION:PT1H30M\r\nRRULE:FREQ=WEEKLY;COUNT=10;BYDAY=FR\r\n"
    "RDATE;VALUE=PERIOD:20240301T100000Z/PT2H\r\nEXDATE;TZID=Alloc/Zone:20240112T100000\r\n"
    "SUMMARY:A master\\, with an escaped comma and a long line that has to be folded because it "
    "goes on past seventy-five bytes\r\nX-VEZIDIZE-PRIVATE-RURL:/cache/m\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:soon\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:m@alloc\r\nRECURRENCE-ID;TZID=Alloc/Zone:20240119T100000\r\n"
    "DTSTART;TZID=Alloc/Zone:20240119T120000\r\nSUMMARY:moved\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:m@alloc\r\nRECURRENCE-ID;TZID=Alloc/Zone:20240126T100000\r\nSTATUS:CANCELLED\r\n"
    "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;VALUE=DATE-TIME:20240126T090000Z\r\n"
    "X-VEZIDIZE-PRIVATE-RURL:/cache/alarm\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VTODO\r\nUID:t@alloc\r\nDUE;VALUE=DATE:20240201\r\nSTATUS:COMPLETED\r\nPRIORITY:1\r\n"
    "PERCENT-COMPLETE:100\r\nGEO:1.5;2.25\r\nCATEGORIES:a,b,c\r\nEND:VTODO\r\n"
    "BEGIN:VJOURNAL\r\nUID:j@alloc\r\nDTSTART;VALUE=DATE:20240110\r\nDESCRIPTION:notes\r\nEND:VJOURNAL\r\n"
    "BEGIN:VFREEBUSY\r\nUID:f@alloc\r\nFREEBUSY:20240101T100000Z/20240101T120000Z,20240102T100000Z/PT1H\r\n"
    "END:VFREEBUSY\r\nEND:VCALENDAR\r\n";

// Makes each allocation of at least `from` bytes in one conversion of `text` fail in turn:
// every such conversion must throw, and the one after it on the same thread must write
// `whole`. Gives the number of allocations that failed.
long FailEachInTurn(const std::string& text, const std::string& whole, std::size_t from) {
    long points = 0;
    for (long pass = 0;; ++pass) {
        bool failed = false;
        bool threw = false;
        std::string written;
        {
            FailingAllocation failing(pass, from);
            try {
                written = Torvik::backupCalendarText(text);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_EQ(whole, written);
            return points;
        }
        ++points;
        // A failure that the standard library absorbs (a sort that does without its buffer)
        // may still give the whole text; any other result is an exception.
        if (!threw) {
            EXPECT_EQ(whole, written) << "allocation " << pass << " failed, and the conversion returned "
                                      << written.size() << " of " << whole.size() << " bytes";
        }
        if (Torvik::backupCalendarText(text) != whole) {
            ADD_FAILURE() << "the conversion after allocation " << pass << " failed is not whole";
            return points;
        }
    }
}

TEST(BackupAllocation, EachFailedAllocationThrowsAndTheNextBackupIsWhole) {
    const std::string whole = Torvik::backupCalendarText(CALENDAR);
    ASSERT_NE(std::string::npos, whole.find("STATUS:COMPLETED"));
    EXPECT_GT(FailEachInTurn(CALENDAR, whole, 0), 100);
}

// A description of megabytes, as a memory limit refuses one of the copies that reading,
// keeping and writing it take: each throws, and the backups after it are whole.
TEST(BackupAllocation, EachLargeAllocationThatFailsThrows) {
    const std::string large = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:large\r\nDESCRIPTION:" +
                              std::string(3u << 20, 'd') +
                              "\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:later\r\nSUMMARY:after it\r\nEND:VEVENT\r\n"
                              "END:VCALENDAR\r\n";
    const std::string wholeLarge = Torvik::backupCalendarText(large);
    const std::string whole = Torvik::backupCalendarText(CALENDAR);
    EXPECT_GT(FailEachInTurn(large, wholeLarge, 1u << 20), 3);
    EXPECT_EQ(whole, Torvik::backupCalendarText(CALENDAR));
}

// What one child process saw: whether the allocation it made fail was reached, whether the
// conversion that met it threw, and the texts of its conversions in order.
struct ChildRun {
    bool failed = false;
    bool threw = false;
    std::vector<std::string> texts;
};

// Runs `steps` in a child process, which starts with this process's state; `pass` chooses the
// allocation that fails in the steps' first conversion (LONG_MAX: none does).
ChildRun runInAChild(long pass, const std::function<void(long pass, ChildRun&)>& steps) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("no child process");
    if (child == 0) {
        close(pipeEnds[0]);
        ChildRun run;
        try {
            steps(pass, run);
        } catch (...) {
            _exit(3);  // an exception outside the conversion that met the failure
        }
        std::string report = std::string(1, run.failed ? 'F' : '-') + (run.threw ? 'T' : '-');
        for (const std::string& text : run.texts) report += std::to_string(text.size()) + "\n" + text;
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t wrote = write(pipeEnds[1], report.data() + done, report.size() - done);
            if (wrote <= 0) _exit(2);
            done += static_cast<std::size_t>(wrote);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.size() < 2)
        throw std::runtime_error("the child process ended abnormally after allocation " + std::to_string(pass));
    ChildRun run;
    run.failed = report[0] == 'F';
    run.threw = report[1] == 'T';
    for (std::size_t at = 2; at < report.size();) {
        const std::size_t line = report.find('\n', at);
        const std::size_t size = std::stoul(report.substr(at, line - at));
        run.texts.push_back(report.substr(line + 1, size));
        at = line + 1 + size;
    }
    return run;
}

// One conversion of `text` with the allocation after `pass` others failing: its text (empty
// when it threw) goes to the run.
void convertFailing(const std::string& text, long pass, ChildRun& run) {
    std::string written;
    {
        FailingAllocation failing(pass, 0);
        try {
            written = Torvik::backupCalendarText(text);
        } catch (const std::exception&) {
            run.threw = true;
        }
        run.failed = failing.failed();
    }
    run.texts.push_back(written);
}

// What a process's first backup gave with one of its allocations failing, and what an ordinary
// backup after it in the same process gave.
struct FirstBackup {
    bool failed = false;
    bool threw = false;
    std::string first;
    std::string after;
};

// Runs the two backups of `text` in a child process, which starts with this process's state: the
// caller makes sure that nothing was converted in it yet.
FirstBackup firstBackupInAChild(const std::string& text, long pass) {
    const ChildRun run = runInAChild(pass, [&text](long failing, ChildRun& child) {
        convertFailing(text, failing, child);
        child.texts.push_back(Torvik::backupCalendarText(text));
    });
    FirstBackup outcome;
    outcome.failed = run.failed;
    outcome.threw = run.threw;
    outcome.first = run.texts.at(0);
    outcome.after = run.texts.at(1);
    return outcome;
}

// A process's first backup fills process-wide tables (the component factories among them). With
// each of its allocations failing in turn, in a process of its own each time, the backups after
// it in that process are whole: byte for byte what a process that met no failure writes, every
// kind of component and every zone element included.
TEST(BackupAllocation, TheFirstBackupOfAProcessFailingAnywhereLeavesLaterBackupsWhole) {
    if (!iCal::CICalendar::GetComponentFactories().empty()) {
        // This process converted a calendar before: the test runs again in a process of its own.
        char self[PATH_MAX] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const std::string command = std::string("'") + self +
                                    "' --gtest_filter=BackupAllocation."
                                    "TheFirstBackupOfAProcessFailingAnywhereLeavesLaterBackupsWhole >/dev/null";
        EXPECT_EQ(0, std::system(command.c_str()));
        return;
    }
    std::vector<FirstBackup> outcomes;
    for (long pass = 0;; ++pass) {
        outcomes.push_back(firstBackupInAChild(CALENDAR, pass));
        if (!outcomes.back().failed) break;
    }
    const std::string whole = Torvik::backupCalendarText(CALENDAR);
    for (const char* kind : {"BEGIN:VTODO", "BEGIN:VJOURNAL", "BEGIN:VFREEBUSY", "BEGIN:STANDARD", "BEGIN:DAYLIGHT",
                             "BEGIN:VALARM"})
        ASSERT_NE(std::string::npos, whole.find(kind)) << kind;
    EXPECT_GT(outcomes.size(), 100u);
    for (std::size_t pass = 0; pass < outcomes.size(); ++pass) {
        const FirstBackup& outcome = outcomes[pass];
        SCOPED_TRACE("allocation " + std::to_string(pass));
        if (outcome.failed && !outcome.threw) {
            EXPECT_EQ(whole, outcome.first);
        }
        EXPECT_EQ(whole, outcome.after) << outcome.after.size() << " of " << whole.size() << " bytes";
        if (HasFailure()) break;
    }
}

// Values that their readers do not take in whole, each written back as it was read: a period
// with a tail after its duration, a date-time with letters after its "Z", an offset with a
// colon, a rule part no rule has; and a block of unknown lines.
const std::string UNREAD =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Alloc//Unread//EN\r\n"
    "BEGIN:VEVENT\r\nUID:e@unread\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240101T100000Z\r\n"
    "RDATE;VALUE=PERIOD:20240101T100000Z/PT1Hjunk\r\nRRULE:FREQ=DAILY;COUNT=3;X-NAME=x\r\n"
    "BEGIN:X-FOO\r\nX-A:first\r\nX-B:a value written back as it was read\\, long enough to need a heap "
    "buffer of its own\r\nEND:X-FOO\r\nEND:VEVENT\r\n"
    "BEGIN:VTODO\r\nUID:t@unread\r\nDTSTAMP:20240101T000000Z\r\nDUE:20240102T100000Zxx\r\n"
    "X-OFFSET;VALUE=UTC-OFFSET:+05:00\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";

// Each allocation of a process's first backup of a calendar whose values keep their unread
// text failing in turn: the backup throws, or gives exactly the text of a backup that met no
// failure (the standard library absorbs some failures, a sort doing without its buffer); and
// the next backup is whole.
TEST(BackupAllocation, ValuesKeptAsReadAreWrittenWholeOrTheBackupThrows) {
    const auto steps = [](long pass, ChildRun& run) {
        convertFailing(UNREAD, pass, run);
        run.texts.push_back(Torvik::backupCalendarText(UNREAD));
    };
    const std::string whole = runInAChild(LONG_MAX, steps).texts.at(0);
    for (const char* kept : {"/PT1Hjunk\r\n", ":20240102T100000Zxx\r\n", "X-NAME=x", ":+05:00\r\n", "END:X-FOO\r\n"})
        ASSERT_NE(std::string::npos, whole.find(kept)) << kept << " in\n" << whole;
    long points = 0, altered = 0, shortAfter = 0;
    for (long pass = 0;; ++pass) {
        const ChildRun run = runInAChild(pass, steps);
        if (!run.failed) break;
        ++points;
        if (!run.threw && run.texts.at(0) != whole) {
            ++altered;
            ADD_FAILURE() << "allocation " << pass << " failed, and the backup returned " << run.texts[0].size()
                          << " of " << whole.size() << " bytes:\n" << run.texts[0];
        }
        if (run.texts.at(1) != whole) ++shortAfter;
    }
    RecordProperty("failurePositions", std::to_string(points));
    RecordProperty("alteredTexts", std::to_string(altered));
    RecordProperty("shortLaterBackups", std::to_string(shortAfter));
    EXPECT_GT(points, 50);
    EXPECT_EQ(0, altered) << "of " << points << " failure positions";
    EXPECT_EQ(0, shortAfter) << "of " << points << " failure positions";
}

// Zones that go to the store, one with an offset kept as it was read, then a calendar that
// only uses them.
const std::string ZONES =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Alloc//Zones//EN\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Sweep/East\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+02:00\r\nTZOFFSETTO:+0100\r\nTZNAME:SET\r\n"
    "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:SEST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Sweep/West\r\nX-LIC-LOCATION:Sweep/West\r\nBEGIN:STANDARD\r\n"
    "DTSTART:20071104T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nTZOFFSETFROM:-0400\r\n"
    "TZOFFSETTO:-0500\r\nTZNAME:SWT\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nRDATE:19990404T020000,20000402T020000\r\nTZOFFSETFROM:-0500\r\n"
    "TZOFFSETTO:-0400\r\nTZNAME:SWDT\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nUID:z@zones\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Sweep/East:20240105T100000\r\n"
    "DTEND;TZID=Sweep/West:20240105T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const std::string USES_ZONES =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Alloc//Uses//EN\r\n"
    "BEGIN:VEVENT\r\nUID:u@zones\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Sweep/East:20240301T090000\r\n"
    "DTEND;TZID=Sweep/West:20240301T090000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Each allocation of a backup whose zones go to the store failing in turn: the backup throws
// or is whole. A backup that threw may be made again; then a calendar that names the zones
// without defining them backs up as in a process that met no failure: every zone whole.
TEST(BackupAllocation, ZonesReachTheStoreWholeOrNotAtAll) {
    const auto steps = [](long pass, ChildRun& run) {
        convertFailing(ZONES, pass, run);
        run.texts.push_back(run.threw ? Torvik::backupCalendarText(ZONES) : run.texts.back());
        run.texts.push_back(Torvik::backupCalendarText(USES_ZONES));
    };
    const ChildRun fresh = runInAChild(LONG_MAX, steps);
    const std::string& wholeZones = fresh.texts.at(0);
    const std::string& wholeUses = fresh.texts.at(2);
    ASSERT_NE(std::string::npos, wholeZones.find("TZOFFSETFROM:+02:00\r\n"));
    ASSERT_NE(std::string::npos, wholeUses.find("TZID:Sweep/East\r\n"));
    ASSERT_NE(std::string::npos, wholeUses.find("TZID:Sweep/West\r\n"));
    long points = 0, altered = 0, shortAfter = 0;
    for (long pass = 0;; ++pass) {
        const ChildRun run = runInAChild(pass, steps);
        if (!run.failed) break;
        ++points;
        if (!run.threw && run.texts.at(0) != wholeZones) ++altered;
        EXPECT_EQ(wholeZones, run.texts.at(1)) << "allocation " << pass;
        if (run.texts.at(2) != wholeUses) {
            if (shortAfter++ == 0)
                ADD_FAILURE() << "after allocation " << pass << " failed, a later backup gave "
                              << run.texts[2].size() << " of " << wholeUses.size() << " bytes:\n"
                              << run.texts[2];
        }
    }
    RecordProperty("failurePositions", std::to_string(points));
    RecordProperty("alteredTexts", std::to_string(altered));
    RecordProperty("shortLaterBackups", std::to_string(shortAfter));
    EXPECT_GT(points, 50);
    EXPECT_EQ(0, altered) << "of " << points << " failure positions";
    EXPECT_EQ(0, shortAfter) << "of " << points << " failure positions";
}

// Makes each allocation of `assign` (which builds its own target, then assigns to it) fail in
// turn: each failure must throw and leave the target as it was; the assignment without failure
// must give the source. Gives the number of allocations that failed.
long failEachAssignment(const std::function<void(bool& asSource)>& assign) {
    long points = 0;
    for (long pass = 0;; ++pass) {
        SCOPED_TRACE("allocation " + std::to_string(pass));
        bool asSource = false;
        bool threw = false;
        bool failed = false;
        {
            FailingAllocation failing(pass, 0);
            try {
                assign(asSource);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_TRUE(asSource);
            return points;
        }
        ++points;
        EXPECT_TRUE(threw);
        if (::testing::Test::HasFailure()) return points;
    }
}

// An assignment that runs out of memory leaves its target as it was: a rule's instance cache
// (none, or one of its own) stays what its flags say, a date-time's cached second count stays
// that of its own fields, a recurrence set keeps its lists (a list handed out for changing in
// its place), a property keeps its name, parameters and value.
TEST(BackupAllocation, AnAssignmentThatRunsOutOfMemoryLeavesItsTargetAsItWas) {
    using iCal::CICalendarDateTime;
    using iCal::CICalendarTimezone;
    const CICalendarDateTime start(2024, 1, 1, 1, 0, 0, CICalendarTimezone(true));
    const CICalendarDateTime other(2024, 1, 2, 1, 0, 0, CICalendarTimezone(true));
    const iCal::CICalendarPeriod year(start, CICalendarDateTime(2025, 1, 1, 0, 0, 0, CICalendarTimezone(true)));
    iCal::CICalendarRecurrence rule;
    rule.Parse("FREQ=DAILY;BYHOUR=1,2,3");
    iCal::CICalendarRecurrence::DateTimeList instances;
    rule.Expand(start, year, instances);
    ASSERT_TRUE(rule.HasCacheFor(start));

    for (const bool targetCached : {false, true}) {
        SCOPED_TRACE(targetCached ? "a rule with a cache of its own" : "a rule without cache");
        EXPECT_GT(failEachAssignment([&](bool& asSource) {
                      iCal::CICalendarRecurrence target;
                      target.Parse("FREQ=WEEKLY");
                      iCal::CICalendarRecurrence::DateTimeList before;
                      if (targetCached) target.Expand(other, year, before);
                      try {
                          target = rule;
                      } catch (const std::bad_alloc&) {
                          EXPECT_EQ("FREQ=WEEKLY", target.GetText());
                          EXPECT_FALSE(target.HasCacheFor(start));
                          EXPECT_EQ(targetCached, target.HasCacheFor(other));
                          EXPECT_EQ(targetCached, target.IsCacheValid());
                          iCal::CICalendarRecurrence::DateTimeList again;
                          target.Expand(other, year, again);
                          EXPECT_EQ(53u, again.size());
                          throw;
                      }
                      asSource = target.HasCacheFor(start) && target.GetCachedInstances().size() == instances.size();
                  }),
                  1);
    }

    const CICalendarDateTime zoned(2030, 6, 1, 12, 0, 0, CICalendarTimezone(false, std::string(40, 'z')));
    EXPECT_EQ(1, failEachAssignment([&](bool& asSource) {
                  CICalendarDateTime target(2024, 1, 1, 12, 0, 0, CICalendarTimezone(true));
                  const int64_t seconds = target.GetPosixTime();
                  try {
                      target = zoned;
                  } catch (const std::bad_alloc&) {
                      EXPECT_EQ("20240101T120000Z", target.GetText());
                      EXPECT_EQ(seconds, target.GetPosixTime());
                      throw;
                  }
                  asSource = target.GetText() == "20300601T120000" && target.mTimezone.mTZID == zoned.mTimezone.mTZID;
              }));

    iCal::CICalendarRecurrenceSet set;
    set.AddRule(rule);
    for (int day = 1; day <= 3; ++day) set.AddDate(CICalendarDateTime(2024, 2, day, 0, 0, 0, CICalendarTimezone(true)));
    set.AddExdate(other);
    set.GetPeriods().push_back(year);
    EXPECT_GT(failEachAssignment([&](bool& asSource) {
                  iCal::CICalendarRecurrenceSet target;
                  target.AddExrule(rule);
                  iCal::CICalendarRecurrenceSet::DateTimeList& dates = target.GetDates();
                  dates.push_back(start);
                  try {
                      target = set;
                  } catch (const std::bad_alloc&) {
                      EXPECT_EQ(1u, std::as_const(target).GetExrules().size());
                      EXPECT_EQ(&dates, &target.GetDates());
                      EXPECT_EQ(1u, dates.size());
                      EXPECT_TRUE(std::as_const(target).GetRules().empty());
                      EXPECT_TRUE(std::as_const(target).GetExdates().empty());
                      EXPECT_TRUE(target.GetPeriods().empty());
                      throw;
                  }
                  asSource = &dates == &target.GetDates() && dates.size() == 3 &&
                             std::as_const(target).GetRules().size() == 1 &&
                             std::as_const(target).GetExrules().empty() && target.GetPeriods().size() == 1;
              }),
              1);

    // Compared field by field: writing a property's text sorts its parameters, and a sort that
    // finds no memory does without its buffer instead of throwing.
    iCal::CICalendarProperty property;
    ASSERT_TRUE(property.Parse("ATTENDEE;CN=\"Someone with a long name\";ROLE=CHAIR:mailto:someone.far.away@example.org"));
    EXPECT_GT(failEachAssignment([&](bool& asSource) {
                  iCal::CICalendarProperty target;
                  target.Parse("X-OWN-PROPERTY-WITH-A-LONG-NAME;X-P=kept:its own value, long enough not to fit inline");
                  const iCal::CICalendarValue* const value = target.GetValue();
                  try {
                      target = property;
                  } catch (const std::bad_alloc&) {
                      EXPECT_EQ("X-OWN-PROPERTY-WITH-A-LONG-NAME", target.GetName());
                      EXPECT_EQ(1u, target.GetAttributes().size());
                      EXPECT_EQ("kept", target.GetAttributeValue("X-P"));
                      EXPECT_EQ(value, target.GetValue());
                      throw;
                  }
                  asSource = target.GetName() == "ATTENDEE" && target.GetAttributes().size() == 2 &&
                             target.GetAttributeValue("ROLE") == "CHAIR" && target.GetValue() != nullptr &&
                             target.GetValue() != value;
              }),
              1);
}

// Two zones whose elements hold the same rule, one that costs much to expand and stops at the
// zone's limits. Each allocation of a backup and of the lookups through its zones failing in
// turn, with zones new to the process each time: a later backup with the same zones, and every
// lookup through them, give what they give when nothing failed.
std::string zonesSharingARule(const std::string& suffix) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Alloc//Test//EN\r\n";
    for (const char* name : {"Shared/A", "Shared/B"}) {
        text += std::string("BEGIN:VTIMEZONE\r\nTZID:") + name + suffix +
                "\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                "BEGIN:STANDARD\r\nDTSTART:19710101T000000\r\nRRULE:FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;"
                "BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31;"
                "BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23;BYSETPOS=-99999\r\n"
                "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    }
    text += "BEGIN:VEVENT\r\nUID:e@alloc\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Shared/A" + suffix +
            ":20300701T120000\r\nDTEND;TZID=Shared/B" + suffix + ":20300701T130000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n";
    return text;
}

std::vector<int64_t> lookUp(const std::string& suffix) {
    std::vector<int64_t> seconds;
    for (const char* name : {"Shared/A", "Shared/B"})
        for (int year : {2030, 2031})
            seconds.push_back(iCal::CICalendarDateTime(year, 7, 1, 12, 0, 0, iCal::CICalendarTimezone(false, name + suffix))
                                  .GetPosixTime());
    return seconds;
}

TEST(BackupAllocation, ZonesThatShareACostlyRuleStayWholeAfterAFailure) {
    // Every pass stores two zones new to the process, some 1,600 in all: more than the store's
    // bound on memory keeps, and what the store refuses for room is not what this sweep checks.
    struct UnboundedStore {
        const std::size_t limit = iCal::CICalendar::GetTimezoneStoreMemoryLimit();
        UnboundedStore() { iCal::CICalendar::SetTimezoneStoreMemoryLimit(SIZE_MAX); }
        ~UnboundedStore() { iCal::CICalendar::SetTimezoneStoreMemoryLimit(limit); }
    } unbounded;
    // The answers of zones that met no failure.
    const std::string wholeWarm = Torvik::backupCalendarText(zonesSharingARule("/warm"));
    const std::vector<int64_t> answers = lookUp("/warm");
    ASSERT_EQ(4u, answers.size());
    long points = 0;
    for (long pass = 0;; ++pass) {
        SCOPED_TRACE("allocation " + std::to_string(pass));
        const std::string suffix = "/" + std::to_string(pass);
        const std::string text = zonesSharingARule(suffix);
        bool failed = false;
        {
            FailingAllocation failing(pass, 0);
            try {
                Torvik::backupCalendarText(text);
                lookUp(suffix);
            } catch (const std::bad_alloc&) {
            }
            failed = failing.failed();
        }
        std::string expected = wholeWarm;
        for (std::size_t at = 0; (at = expected.find("/warm", at)) != std::string::npos; at += suffix.size())
            expected.replace(at, 5, suffix);
        EXPECT_EQ(expected, Torvik::backupCalendarText(text));
        EXPECT_EQ(answers, lookUp(suffix));
        if (!failed) break;
        ++points;
        if (HasFailure()) break;
    }
    EXPECT_GT(points, 100);
}

// What one backup run left: user 5's file (empty when there is none), the records of users
// 0, 5 and 6, and the error lines.
struct JobOutcome {
    bool file5 = false;
    std::string text5;
    std::string text6;
    std::vector<TorvikTest::Record> system, user5, user6;
    std::vector<std::string> errors;
};

JobOutcome runJob(const std::string& stored5, long pass, std::size_t from, bool& failed) {
    using namespace TorvikTest;
    ServiceHome home;
    CapturedLogger log;
    addUser(5, 20);
    addUser(6, 20);
    addCalendarRow(5, stored5);
    addCalendarRow(6, CALENDAR);
    {
        FailingAllocation failing(pass, from);
        Torvik::backupCalendarsAt(log.logger(), Poco::LocalDateTime(2024, 3, 5, 10, 0, 0));
        failed = failing.failed();
    }
    JobOutcome outcome;
    const boost::filesystem::path day = home.path() / "torvik" / "data" / "backup" / "20240305";
    outcome.file5 = boost::filesystem::exists(day / "5.ics");
    if (outcome.file5) outcome.text5 = readFile(day / "5.ics");
    outcome.text6 = readFile(day / "6.ics");
    outcome.system = monthRecords(home, 0);
    outcome.user5 = monthRecords(home, 5);
    outcome.user6 = monthRecords(home, 6);
    for (const LogLine& line : log.channel().lines())
        if (line.priority == Poco::Message::PRIO_ERROR) outcome.errors.push_back(line.text);
    return outcome;
}

// The backup job meets conversions that fail for want of memory, at each large allocation in
// turn: the user's failure is logged as any other, and the user gets no file and no file
// record; or, where the failure came before the conversion, the same; never a file that lacks
// part of the calendar. The next user's backup is whole either way.
TEST(BackupAllocation, TheJobRecordsAFailedConversionAndGoesOn) {
    using TorvikTest::Record;
    const std::string stored5 = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:large\r\nDESCRIPTION:" +
                                std::string(2u << 20, 'd') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // Made on a thread of their own, so that nothing this thread keeps between conversions has
    // grown before the job runs.
    std::string whole5, whole6;
    std::thread([&] {
        whole5 = Torvik::backupCalendarText(stored5);
        whole6 = Torvik::backupCalendarText(CALENDAR);
    }).join();
    const Record start{"10000201", "backup start."}, end{"10000202", "backup end."},
        file{"10000203", "backup ics file created."};

    long points = 0;
    for (long pass = 0;; ++pass) {
        SCOPED_TRACE("allocation " + std::to_string(pass));
        bool failed = false;
        const JobOutcome outcome = runJob(stored5, pass, 1u << 20, failed);
        EXPECT_EQ(whole6, outcome.text6);
        EXPECT_EQ((std::vector<Record>{start, end}), outcome.system);
        EXPECT_EQ(std::vector<Record>{file}, outcome.user6);
        if (!failed || outcome.file5) {
            EXPECT_EQ(whole5, outcome.text5);
            EXPECT_EQ(std::vector<Record>{file}, outcome.user5);
            EXPECT_TRUE(outcome.errors.empty());
            if (!failed) break;
        } else {
            EXPECT_TRUE(outcome.user5.empty());
            ASSERT_EQ(1u, outcome.errors.size());
            EXPECT_EQ(0u, outcome.errors[0].rfind("ERROR BACKUP ID 5 : ", 0)) << outcome.errors[0];
        }
        ++points;
        if (HasFailure()) break;
    }
    EXPECT_GT(points, 3);
}

}  // namespace
