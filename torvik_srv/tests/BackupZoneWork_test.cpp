// The zone work of a backup. The backup writes every component back as it was read, so
// nothing it does needs an offset: it looks no zone up and expands none, whether the zones are
// its calendar's own or the process-wide store's (which keeps the first definition of each
// TZID that any calendar brought). Hostile zones (rules that build millions of candidates and
// select nothing, identical dense rules, long BYxxx lists, events in ever later years) and
// another user's zone of the same TZID must cost a backup nothing beyond its own text.
//
// The hostile shapes come from small generators; each compares processor times of whole
// backups (Torvik::backupCalendarText), never one absolute time, and counts the zone lookups
// and expansions they make.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BackupCalendarText.h"
#include "CICalendar/CICalendarVTimezone.h"
#include "CICalendar/CICalendarVTimezoneElement.h"

namespace {

double threadSeconds(const std::function<void()>& step)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    step();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

std::string numbers(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i) text += (i > from ? "," : "") + std::to_string(i);
    return text;
}

// A YEARLY rule that builds every hour of every day of the year and selects none of them:
// about 9,000 candidates a year for no onset. `position` makes rules of one zone differ.
std::string ruleSelectingNothing(int position)
{
    return "RRULE:FREQ=YEARLY;BYMONTH=" + numbers(1, 12) + ";BYMONTHDAY=" + numbers(1, 31) + ";BYHOUR=" +
           numbers(0, 23) + ";BYSETPOS=-" + std::to_string(99999 - position) + "\r\n";
}

// A zone of `elements` elements, each with a rule that selects nothing.
std::string hostileZone(const std::string& tzid, int elements)
{
    std::string zone = "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\n";
    for (int i = 0; i < elements; ++i) {
        zone += "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n" +
                ruleSelectingNothing(i) + "END:STANDARD\r\n";
    }
    return zone + "END:VTIMEZONE\r\n";
}

// A zone whose one rule yields an onset every hour: it fills the process-wide onset limit.
std::string hourlyZone(const std::string& tzid)
{
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
           "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n"
           "RRULE:FREQ=HOURLY\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

// A correct zone with summer time, as a user's calendar carries it.
std::string berlinLike(const std::string& tzid)
{
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
           "\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
           "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
           "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
           "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
           "END:VTIMEZONE\r\n";
}

// An event whose start is converted through `tzid` (its end is in UTC, so that reading it
// compares the two) in a year late enough for a rule that selects nothing to use up its
// allowance.
std::string eventIn(const std::string& tzid, int i)
{
    return "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nDTSTART;TZID=" + tzid +
           ":20900101T100000\r\nDTEND:20900101T110000Z\r\nEND:VEVENT\r\n";
}

std::string calendar(const std::string& body) { return "BEGIN:VCALENDAR\r\n" + body + "END:VCALENDAR\r\n"; }

std::string repeated(const std::string& line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

// A zone of `elements` elements holding `rules` lines of the same rule each.
std::string zoneOfRules(const std::string& tzid, int elements, const std::string& rule, int rules)
{
    std::string zone = "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\n";
    for (int i = 0; i < elements; ++i) {
        zone += std::string(i % 2 == 0 ? "BEGIN:STANDARD" : "BEGIN:DAYLIGHT") +
                "\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n" +
                repeated(rule, rules) + (i % 2 == 0 ? "END:STANDARD\r\n" : "END:DAYLIGHT\r\n");
    }
    return zone + "END:VTIMEZONE\r\n";
}

// An event in `tzid` in the given year, its end in UTC.
std::string eventInYear(const std::string& tzid, int i, int year)
{
    const std::string y = std::to_string(year);
    return "BEGIN:VEVENT\r\nUID:y" + std::to_string(i) + "\r\nDTSTART;TZID=" + tzid + ":" + y +
           "0601T100000\r\nDTEND:" + y + "0601T110000Z\r\nEND:VEVENT\r\n";
}

// A BYDAY list of `entries` ordinals that no MINUTELY step matches.
std::string byDayNeverMatching(int entries)
{
    std::string list;
    for (int i = 0; i < entries; ++i) list += (i > 0 ? "," : "") + std::string(i % 2 == 0 ? "53MO" : "-53TU");
    return list;
}

// The hostile shapes, each growing with `size`: identical dense rules in every element,
// events in ever later years, long BYxxx lists scanned at every step, and a rule that stops
// at its limits (asked again in each later year).
struct HostileShape {
    const char* name;
    std::string (*make)(const std::string& tzid, int size);
};

const HostileShape kHostileShapes[] = {
    {"identical hourly rules",
     [](const std::string& tzid, int size) {
         std::string body = zoneOfRules(tzid, 4, "RRULE:FREQ=HOURLY\r\n", 25 * size);
         for (int i = 0; i < 20; ++i) body += eventInYear(tzid, i, 2090);
         return body;
     }},
    {"events in increasing years",
     [](const std::string& tzid, int size) {
         std::string body = zoneOfRules(tzid, 4, "RRULE:FREQ=HOURLY\r\n", 10);
         for (int i = 0; i < 10 * size; ++i) body += eventInYear(tzid, i, 1971 + i);
         return body;
     }},
    {"long BYDAY lists",
     [](const std::string& tzid, int size) {
         std::string body = zoneOfRules(tzid, 6, "RRULE:FREQ=MINUTELY;BYDAY=" + byDayNeverMatching(25 * size) + "\r\n", 1);
         for (int i = 0; i < 20; ++i) body += eventInYear(tzid, i, 2090);
         return body;
     }},
    {"a rule stopped at its limits",
     [](const std::string& tzid, int size) {
         std::string body = zoneOfRules(tzid, 4, ruleSelectingNothing(0), 1);
         for (int i = 0; i < 10 * size; ++i) body += eventInYear(tzid, i, 1971 + i);
         return body;
     }},
};

// The calendars under the shared corpus directory, or none without it.
std::vector<std::filesystem::path> corpusFiles()
{
    std::vector<std::filesystem::path> files;
    const char* dir = std::getenv("TORVIK_CORPUS_DIR");
    if (dir == nullptr || *dir == '\0' || !std::filesystem::is_directory(dir)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".ics") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The zone lookups and expansions that a step makes.
struct ZoneWork {
    uint64_t lookups;
    uint64_t expansions;
    std::size_t cached;
};

ZoneWork zoneWorkNow()
{
    return {iCal::CICalendarVTimezone::GetLookupCount(), iCal::CICalendarVTimezone::GetExpansionCount(),
            iCal::CICalendarVTimezoneElement::GetCachedOnsetTotal()};
}

// Zones and settings of one test, put back afterwards: the limits are process-wide.
class BackupZoneWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        mOnsetLimit = iCal::CICalendarVTimezone::GetProcessOnsetLimit();
        // Two hourly zones are enough to make the lookups free one another's caches.
        iCal::CICalendarVTimezone::SetProcessOnsetLimit(20000);
    }
    void TearDown() override { iCal::CICalendarVTimezone::SetProcessOnsetLimit(mOnsetLimit); }

    // TZIDs no earlier run has stored: the store keeps the first definition of each.
    std::string fresh(const std::string& name) { return "Test/" + name + "-" + std::to_string(++mRun); }

    std::size_t mOnsetLimit = 0;
    int mRun = 0;
};

}  // namespace

// A calendar that alternates a zone of `size` hostile elements with two hourly zones, in 3 *
// `size` events: each hourly lookup frees the caches of the zones looked up before it. The
// first backup stores the zones; the second converts through them. Before the expansions
// that cost much were kept across the freeing, every lookup of the hostile zone did its whole
// work again: the second backup grew with the elements times the events.
TEST_F(BackupZoneWork, ASecondBackupAfterEvictionsGrowsWithTheText)
{
    const auto secondBackup = [this](int size) {
        const std::string hostile = fresh("hostile"), first = fresh("hourly"), second = fresh("hourly");
        std::string body = hostileZone(hostile, size) + hourlyZone(first) + hourlyZone(second);
        for (int i = 0; i < 3 * size; ++i) body += eventIn(i % 3 == 0 ? hostile : i % 3 == 1 ? first : second, i);
        const std::string text = calendar(body);
        const std::string once = Torvik::backupCalendarText(text);
        std::string again;
        const double seconds = threadSeconds([&] { again = Torvik::backupCalendarText(text); });
        EXPECT_EQ(once, again);
        return seconds;
    };
    // The two sizes in turns, each keeping its best: a burst of other work on a shared machine
    // slows one turn of both rather than every run of one.
    double one = 1e9, four = 1e9;
    for (int turn = 0; turn < 3; ++turn) {
        one = std::min(one, secondBackup(2));
        four = std::min(four, secondBackup(8));
    }
    // About 4 here and about 15 when the hostile zone is expanded again at each lookup; the
    // bound lies between, with room for a loaded machine.
    EXPECT_LT(four, 10.0 * one + 0.02) << "N: " << one << " s, 4N: " << four << " s";
}

// A hostile calendar defines a TZID first; another user's calendar then brings its own,
// correct zone of that TZID, whose date-times still convert through the stored, hostile one.
// That user's backup takes about the same time whether the hostile zone has N or 4N
// elements: it is bounded by the user's own text, not by what another calendar stored.
TEST_F(BackupZoneWork, AnotherUsersZoneOfTheSameTZIDCostsByItsOwnText)
{
    const auto userBackupAfter = [this](int hostileElements) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
                const std::string tzid = fresh("Berlin");
            Torvik::backupCalendarText(calendar(hostileZone(tzid, hostileElements) + eventIn(tzid, 0)));
            std::string body = berlinLike(tzid);
            for (int i = 0; i < 20; ++i) body += eventIn(tzid, i);
            const std::string user = calendar(body);
            std::string backup;
            best = std::min(best, threadSeconds([&] { backup = Torvik::backupCalendarText(user); }));
            // The backup itself is the user's calendar as always.
            EXPECT_NE(std::string::npos, backup.find("TZNAME:CEST\r\n"));
            EXPECT_EQ(std::string::npos, backup.find("BYSETPOS"));
        }
        return best;
    };
    const double one = userBackupAfter(4);
    const double four = userBackupAfter(16);
    EXPECT_LT(four, 2.0 * one + 0.01) << "hostile zone of N elements: " << one << " s, of 4N: " << four << " s";
}

// A backup writes each component back as it was read: nothing it does needs an offset. Over
// the whole corpus, twice (the second time every zone is in the process-wide store), no
// zone is looked up or expanded.
TEST_F(BackupZoneWork, BackingUpTheCorpusDoesNoZoneArithmetic)
{
    const std::vector<std::filesystem::path> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (int night = 0; night < 2; ++night) {
        for (const auto& file : files) {
            const std::string text = contents(file);
            const ZoneWork before = zoneWorkNow();
            Torvik::backupCalendarText(text);
            const ZoneWork after = zoneWorkNow();
            EXPECT_EQ(before.lookups, after.lookups) << file;
            EXPECT_EQ(before.expansions, after.expansions) << file;
        }
    }
}

// The hostile shapes cost a backup neither zone work nor cached onsets, on the first night or
// the second, and the second backup grows with the text.
TEST_F(BackupZoneWork, HostileZonesCostTheBackupNoZoneWork)
{
    for (const HostileShape& shape : kHostileShapes) {
        const auto secondBackup = [&](int size) {
            const std::string text = calendar(shape.make(fresh("shape"), size));
            const ZoneWork before = zoneWorkNow();
            const std::string once = Torvik::backupCalendarText(text);
            std::string again;
            const double seconds = threadSeconds([&] { again = Torvik::backupCalendarText(text); });
            const ZoneWork after = zoneWorkNow();
            EXPECT_EQ(once, again) << shape.name;
            EXPECT_EQ(before.lookups, after.lookups) << shape.name;
            EXPECT_EQ(before.expansions, after.expansions) << shape.name;
            EXPECT_EQ(before.cached, after.cached) << shape.name;
            return seconds;
        };
        double one = 1e9, four = 1e9;
        for (int turn = 0; turn < 3; ++turn) {
            one = std::min(one, secondBackup(4));
            four = std::min(four, secondBackup(16));
        }
        EXPECT_LT(four, 8.0 * one + 0.02) << shape.name << ": N: " << one << " s, 4N: " << four << " s";
    }
}

// Another user's hostile zone of a TZID is in the store when a user's ordinary calendar
// brings its own zone of that TZID: the user's backup looks nothing up through it.
TEST_F(BackupZoneWork, AVictimsBackupAfterAnAttackerLooksUpNoZone)
{
    const std::string tzid = fresh("Berlin");
    const std::string attacker = calendar(kHostileShapes[0].make(tzid, 8));
    Torvik::backupCalendarText(attacker);
    Torvik::backupCalendarText(attacker);
    std::string body = berlinLike(tzid);
    for (int i = 0; i < 100; ++i) body += eventInYear(tzid, i, 2000 + i % 60);
    const ZoneWork before = zoneWorkNow();
    const std::string backup = Torvik::backupCalendarText(calendar(body));
    const ZoneWork after = zoneWorkNow();
    EXPECT_EQ(before.lookups, after.lookups);
    EXPECT_EQ(before.expansions, after.expansions);
    EXPECT_NE(std::string::npos, backup.find("TZNAME:CEST\r\n"));
}
