// The backup conversion when memory runs out: a program of its own, because it replaces
// operator new so that the test's thread can make any one allocation fail. Every failure while
// a calendar is read, kept or written must reach the caller as an exception, and nothing of it
// may stay behind: the next conversion on the same thread is whole, byte for byte what a
// conversion that met no failure writes. The backup job then records the user's failure and
// goes on with the next user.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "BackupCalendarText.h"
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
