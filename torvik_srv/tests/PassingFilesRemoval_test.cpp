/*
 * Tests the job that deletes old month directories from the log tree and old day directories from
 * the backup tree. Each test builds a fresh home through RemovalHome and calls
 * removePassingFilesAt with a local and a UTC moment. The checks look at three outputs together:
 * which entries remain, the system records (user 0) written for each removal, and the trace and
 * error lines captured from the job's logger. A failed removal or a record that cannot be written
 * gives its own error line without stopping the pass.
 */
#include "PassingFilesRemoval.h"
#include "Undeletable.h"
#include "WorkerTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace TorvikTest;
using Poco::Message;
using Torvik::removeOldDirectoriesIn;
using Torvik::removePassingFilesAt;

namespace {

// The first argument is the time zone differential, zero here, and the default hour puts the
// moment at 10:00.
Poco::LocalDateTime localAt(int year, int month, int day, int hour = 10) {
    return Poco::LocalDateTime(0, year, month, day, hour, 0, 0, 0, 0);
}

// A home with a log tree and a backup tree, and the job's logger.
struct RemovalHome {
    ServiceHome home;
    CapturedLogger log;

    boost::filesystem::path logTree() const { return systemPath(PATH_LOG_DIR); }
    boost::filesystem::path backupTree() const { return systemPath(PATH_BACKUP_DIR); }

    // Directories with something inside, so that a deletion must be recursive.
    void makeDirectories(const boost::filesystem::path& tree, const std::vector<std::string>& names) const {
        for (const std::string& name : names) {
            boost::filesystem::create_directories(tree / name / "inner");
            writeFile(tree / name / "inner" / "data", "x");
        }
    }

    // The entries of a tree, without the month directories that the log service makes for its own records.
    std::set<std::string> entries(const boost::filesystem::path& tree) const {
        std::set<std::string> names;
        for (boost::filesystem::directory_iterator it(tree), end; it != end; ++it) {
            std::string name = it->path().filename().string();
            // Names are compared as strings, so test months such as "202402" fall below "202500"
            // and stay listed, as do seven-character names like "202401\n".
            if (tree == logTree() && name.size() == 6 && name >= "202500") continue;
            names.insert(name);
        }
        return names;
    }

    // The system's records as a set: the listing order is the file system's.
    std::multiset<std::string> records() const {
        std::multiset<std::string> result;
        // Each entry reads like "10000205 log removed.[202312]": the code, a space, then the
        // message with the directory name in brackets.
        for (const Record& record : monthRecords(home, 0)) result.insert(record.code + " " + record.message);
        return result;
    }

    std::multiset<std::string> lines(Message::Priority priority) const {
        std::multiset<std::string> result;
        for (const LogLine& line : log.channel().lines()) {
            if (line.priority == priority) result.insert(line.text);
        }
        return result;
    }

    // Log months count back from localNow and backup days from utcNow; the defaults keep six
    // months and thirty days.
    void run(const Poco::LocalDateTime& localNow, const Poco::DateTime& utcNow, int months = 6, int days = 30) {
        removePassingFilesAt(log.logger(), localNow, utcNow, months, days);
    }
};

}  // namespace

TEST(PassingFilesRemoval, LogMonthsBeforeTheCutoffGoAndTheRestStays) {
    struct Case {
        Poco::LocalDateTime today;
        std::set<std::string> remaining;
        std::vector<std::string> removed;
    };
    // On 15 July six months back is 15 January, so 202312 and 202401 go and 202402 stays. On 1
    // July the cutoff is 1 January, so 202401 stays. On 31 August the cutoff lands at the end of
    // February, so 202402 goes too.
    const std::vector<Case> cases = {
        {localAt(2024, 7, 15), {"202402", "202311"}, {"202312", "202401"}},
        {localAt(2024, 7, 1), {"202401", "202402", "202311"}, {"202312"}},
        {localAt(2024, 8, 31), {"202311"}, {"202312", "202401", "202402"}},
    };
    for (const Case& c : cases) {
        // The day of the month is enough to tell the three cases apart in a failure message.
        SCOPED_TRACE(c.today.day());
        RemovalHome h;
        h.makeDirectories(h.logTree(), {"202312", "202401", "202402"});
        // A plain file with a month-like name is neither removed nor recorded, even though it is
        // older than every cutoff.
        writeFile(h.logTree() / "202311", "a file, not a month directory");
        // The UTC moment matters only for the backup tree, which is empty here.
        h.run(c.today, Poco::DateTime(2024, 1, 1));

        EXPECT_EQ(c.remaining, h.entries(h.logTree()));
        std::multiset<std::string> records, traces;
        for (const std::string& name : c.removed) {
            records.insert("10000205 log removed.[" + name + "]");
            traces.insert("Removed Log Directory [" + name + "]");
        }
        EXPECT_EQ(records, h.records());
        EXPECT_EQ(traces, h.lines(Message::PRIO_TRACE));
        EXPECT_TRUE(h.lines(Message::PRIO_ERROR).empty());
    }
}

TEST(PassingFilesRemoval, BackupDaysCountFromUtcAndEachPassUsesItsOwnSetting) {
    RemovalHome h;
    h.makeDirectories(h.backupTree(), {"20240229", "20240301", "20240302", "20240331"});
    h.makeDirectories(h.logTree(), {"202401"});
    // Local date far from the UTC one: only the UTC moment may matter for the backup days.
    h.run(localAt(2024, 3, 1), Poco::DateTime(2024, 3, 31, 10, 0, 0), 6, 30);

    // Thirty days back from 31 March 10:00 UTC is 1 March 10:00, so 20240229 and 20240301 go and
    // 20240302 stays. Had the local 1 March been used, the cutoff would fall at the end of January
    // and nothing would go; 202401 stays because local 1 March minus six months is in September
    // 2023.
    EXPECT_EQ((std::set<std::string>{"20240302", "20240331"}), h.entries(h.backupTree()));
    EXPECT_EQ((std::set<std::string>{"202401"}), h.entries(h.logTree()));
    EXPECT_EQ((std::multiset<std::string>{"10000204 backup removed.[20240229]", "10000204 backup removed.[20240301]"}),
              h.records());
    EXPECT_EQ((std::multiset<std::string>{"Removed Backup Directory [20240229]", "Removed Backup Directory [20240301]"}),
              h.lines(Message::PRIO_TRACE));
}

TEST(PassingFilesRemoval, OnlyWholeNamesThatAreRealDatesCount) {
    RemovalHome h;
    const std::vector<std::string> logNames = {"2024", "20240101x", "202401.bak", "x202401", "202413", "202400", "202401\n"};
    const std::vector<std::string> backupNames = {"20240230", "20241301", "2024010", "20240101.old", "202401011", "20240100"};
    h.makeDirectories(h.logTree(), logNames);
    h.makeDirectories(h.backupTree(), backupNames);
    // In 2030 any valid name here would be past its cutoff, so each survivor shows a rejected
    // name: an impossible day or month, a wrong length, or extra characters at either end.
    h.run(localAt(2030, 1, 1), Poco::DateTime(2030, 1, 1), 6, 30);

    EXPECT_EQ(std::set<std::string>(logNames.begin(), logNames.end()), h.entries(h.logTree()));
    EXPECT_EQ(std::set<std::string>(backupNames.begin(), backupNames.end()), h.entries(h.backupTree()));
    EXPECT_TRUE(h.records().empty());
    // Rejected names produce no line at all, not even a trace.
    EXPECT_TRUE(h.log.channel().lines().empty());
}

// Neither a link in the tree nor a link inside a passed directory leads the deletion elsewhere.
TEST(PassingFilesRemoval, ALinkIsNeverFollowed) {
    RemovalHome h;
    TempDir elsewhere("elsewhere");
    writeFile(elsewhere.path() / "precious", "user data");
    // The link carries an old month name, yet afterwards it is still a link and its target still
    // holds its file.
    boost::filesystem::create_directory_symlink(elsewhere.path(), h.logTree() / "202001");
    h.makeDirectories(h.backupTree(), {"20200101"});
    // A real old directory holding a link is still removed as a whole, while the file the link
    // points at survives.
    boost::filesystem::create_directory_symlink(elsewhere.path(), h.backupTree() / "20200101" / "inner" / "link");
    h.run(localAt(2024, 7, 15), Poco::DateTime(2024, 7, 15));
    EXPECT_TRUE(boost::filesystem::exists(elsewhere.path() / "precious"));
    EXPECT_TRUE(boost::filesystem::is_symlink(h.logTree() / "202001"));
    EXPECT_FALSE(boost::filesystem::exists(h.backupTree() / "20200101"));
    EXPECT_EQ((std::multiset<std::string>{"10000204 backup removed.[20200101]"}), h.records());
}

TEST(PassingFilesRemoval, AnEmptyTreeLogsNothing) {
    RemovalHome h;
    h.run(localAt(2024, 7, 15), Poco::DateTime(2024, 7, 15));
    EXPECT_TRUE(h.log.channel().lines().empty());
    EXPECT_TRUE(h.records().empty());
}

// A directory that cannot be deleted gets no record; the pass goes on with the next entry and the run with
// the next pass.
TEST(PassingFilesRemoval, AFailedDeletionIsLoggedAndTheRunGoesOn) {
    RemovalHome h;
    h.makeDirectories(h.logTree(), {"202001", "202002", "202003"});
    h.makeDirectories(h.backupTree(), {"20200101"});
    Undeletable guard(h.logTree() / "202002" / "inner");
    // Where the guard cannot make the entry resist deletion, the test is skipped rather than
    // failed.
    if (!guard.ok()) GTEST_SKIP() << "the file system cannot protect a file here";

    h.run(localAt(2024, 7, 15), Poco::DateTime(2024, 7, 15));

    EXPECT_EQ((std::set<std::string>{"202002"}), h.entries(h.logTree()));
    EXPECT_TRUE(h.entries(h.backupTree()).empty());
    EXPECT_EQ((std::multiset<std::string>{"10000205 log removed.[202001]", "10000205 log removed.[202003]",
                                          "10000204 backup removed.[20200101]"}),
              h.records());
    std::multiset<std::string> errors = h.lines(Message::PRIO_ERROR);
    ASSERT_EQ(1u, errors.size());
    // rfind at position 0 tests that the line starts with the prefix; the failure reason after the
    // colon is left unchecked.
    EXPECT_EQ(0u, errors.begin()->rfind("ERROR REMOVING DIRECTORY [202002] : ", 0)) << *errors.begin();
    // The removal trace is written only after a successful removal.
    EXPECT_EQ(0u, h.lines(Message::PRIO_TRACE).count("Removed Log Directory [202002]"));
}

TEST(PassingFilesRemoval, ADirectoryThatCannotBeListedIsLogged) {
    RemovalHome h;
    // The arguments spell out the log pass by hand: tree, whole-name pattern, date format, cutoff,
    // record code, record message and trace prefix. Only the tree is made to be missing.
    removeOldDirectoriesIn(h.log.logger(), (h.home.path() / "no such tree").string(), "^[0-9]{6}$", "%Y%m",
                           Poco::DateTime(2024, 1, 1), "10000205", "log removed.", "Removed Log Directory");
    std::multiset<std::string> errors = h.lines(Message::PRIO_ERROR);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors.begin()->rfind("ERROR READING DIRECTORY [", 0)) << *errors.begin();
}

// A record that cannot be written after a deletion is reported as a missing record, not as a failed removal:
// the directory is gone, and the pass goes on.
TEST(PassingFilesRemoval, ARecordThatCannotBeWrittenIsReportedAsSuch) {
    RemovalHome h;
    h.makeDirectories(h.backupTree(), {"20200101", "20200102"});
    // A directory in the place of the system's log database makes every record for user 0 fail.
    boost::filesystem::create_directories(h.home.path() / "torvik" / "data" / "log" / currentMonth() / "system" /
                                          "in the way");

    h.run(localAt(2024, 7, 15), Poco::DateTime(2024, 7, 15));

    EXPECT_TRUE(h.entries(h.backupTree()).empty());
    std::multiset<std::string> errors = h.lines(Message::PRIO_ERROR);
    // Both directories are still deleted; each failed record gives one error line, and the shared
    // prefix "2020010" matches both names.
    ASSERT_EQ(2u, errors.size());
    for (const std::string& error : errors) {
        EXPECT_EQ(0u, error.rfind("ERROR RECORDING REMOVAL [2020010", 0)) << error;
    }
}
