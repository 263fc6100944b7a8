/*
 * Checks how systemPath, userPath and filePath turn a PathKind, plus a user id, month or date
 * text, into a place below the home directory given to ServiceManager::setEnvironment, and which
 * directories each call creates on the way. A table of cases runs each resolver against a fresh
 * home of its own. The other tests cover repeated and concurrent resolution, and the failures
 * caused by a missing home, a file standing in place of a directory and an unwritable tree. They
 * also cover an empty home, which resolves relative to the current directory, and finally
 * formatInt and two layout constants.
 */
#include "TempHome.h"
#include "TorvikDB/PathKind.h"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace torvik_test;

namespace {

// One row of the resolution table. Entries in existing are checked as directories, while entries
// in absent must not exist as anything at all, file or directory.
struct ResolveCase {
    const char* label;
    bool homeExists;
    // Called only after setEnvironment points at the case's own home, so every path it resolves
    // and every directory it creates lands there.
    std::function<std::string()> resolve;
    const char* expected;  // relative to HOME ("." for HOME itself); nullptr for the empty text
    std::vector<const char*> existing;
    std::vector<const char*> absent;
};

// Runs on HomeTest, so each test starts with TEMP/home created and set as the home; the table
// cases replace that home row by row.
class PathResolution : public HomeTest {};

TEST_F(PathResolution, ReturnsThePlaceAndCreatesOnlyTheDirectoriesOnItsWay) {
    // Example row: with home H, PATH_USERS_DB must return H/torvik/data/users/users and leave
    // torvik, torvik/data and torvik/data/users as directories, while the users file itself stays
    // absent. Kind 0 and the rows with a mismatched resolver must create nothing, not even torvik.
    const std::vector<ResolveCase> cases = {
        {"kind 0 names BASE and creates nothing", true, [] { return systemPath(static_cast<PathKind>(0)); },
         "torvik", {}, {"torvik"}},
        {"an unlisted directory kind names BASE and creates it", true,
         [] { return systemPath(static_cast<PathKind>(1008)); }, "torvik", {"torvik"}, {"torvik/data"}},
        {"PATH_BASE", true, [] { return systemPath(PATH_BASE); }, "torvik", {"torvik"}, {}},
        {"PATH_HOME on a missing home creates it", false, [] { return systemPath(PATH_HOME); }, ".", {"."}, {}},
        {"PATH_VERSION_FILE lies beside BASE and creates HOME only", false,
         [] { return systemPath(PATH_VERSION_FILE); }, "data/version", {"."}, {"data", "torvik"}},
        {"PATH_USERS_DB creates the users tree, not the file", true, [] { return systemPath(PATH_USERS_DB); },
         "torvik/data/users/users", {"torvik", "torvik/data", "torvik/data/users"}, {"torvik/data/users/users"}},
        {"PATH_SESSION_DB", true, [] { return systemPath(PATH_SESSION_DB); }, "torvik/data/users/session",
         {"torvik/data/users"}, {"torvik/data/users/session"}},
        {"PATH_SYSTEM_DB", true, [] { return systemPath(PATH_SYSTEM_DB); }, "torvik/data/system/system",
         {"torvik/data/system"}, {"torvik/data/system/system"}},
        {"PATH_BIN", true, [] { return systemPath(PATH_BIN); }, "torvik/bin", {"torvik/bin"}, {"torvik/data"}},
        {"PATH_CD_PROGRAM has no executable suffix here", true, [] { return systemPath(PATH_CD_PROGRAM); },
         "torvik/bin/torvik_cd", {"torvik/bin"}, {"torvik/bin/torvik_cd"}},
        {"PATH_HV_PROGRAM", true, [] { return systemPath(PATH_HV_PROGRAM); }, "torvik/bin/torvik_hv",
         {"torvik/bin"}, {}},
        {"PATH_PROPERTY_FILE", true, [] { return systemPath(PATH_PROPERTY_FILE); }, "torvik/bin/torvik.property",
         {"torvik/bin"}, {"torvik/bin/torvik.property"}},
        {"PATH_PAGE_DIR", true, [] { return systemPath(PATH_PAGE_DIR); }, "torvik/page", {"torvik/page"}, {}},
        {"PATH_BACKUP_DIR", true, [] { return systemPath(PATH_BACKUP_DIR); }, "torvik/data/backup",
         {"torvik/data/backup"}, {}},
        {"PATH_LOG_DIR", true, [] { return systemPath(PATH_LOG_DIR); }, "torvik/data/log", {"torvik/data/log"}, {}},
        {"PATH_USER_LOCK_DIR leaves the lock absent", true,
         [] { return userPath(PATH_USER_LOCK_DIR, formatInt("%d", 7)); }, "torvik/data/users/7.lock",
         {"torvik/data/users"}, {"torvik/data/users/7.lock", "torvik/data/users/7"}},
        {"PATH_CALENDAR_DB creates the user's directory", true,
         [] { return userPath(PATH_CALENDAR_DB, formatInt("%d", 7)); }, "torvik/data/users/7/calendar",
         {"torvik/data/users/7"}, {"torvik/data/users/7/calendar"}},
        {"PATH_USER_SETTINGS_DB", true, [] { return userPath(PATH_USER_SETTINGS_DB, "7"); },
         "torvik/data/users/7/user_settings", {"torvik/data/users/7"}, {}},
        {"PATH_HV_USER_DB", true, [] { return userPath(PATH_HV_USER_DB, "7"); },
         "torvik/data/users/7/hovantas_user", {"torvik/data/users/7"}, {}},
        {"a negative id names a directory -3", true, [] { return userPath(PATH_USER_DIR, formatInt("%d", -3)); },
         "torvik/data/users/-3", {"torvik/data/users/-3"}, {}},
        {"PATH_SYSTEM_LOG_DB creates the month directory", true,
         [] { return userPath(PATH_SYSTEM_LOG_DB, "202601"); }, "torvik/data/log/202601/system",
         {"torvik/data/log/202601"}, {"torvik/data/log/202601/system"}},
        {"PATH_BACKUP_DATE_DIR", true, [] { return userPath(PATH_BACKUP_DATE_DIR, "20260131"); },
         "torvik/data/backup/20260131", {"torvik/data/backup/20260131"}, {}},
        {"PATH_USER_LOG_DB", true, [] { return filePath(PATH_USER_LOG_DB, "202601", "7"); },
         "torvik/data/log/202601/7", {"torvik/data/log/202601"}, {"torvik/data/log/202601/7"}},
        {"PATH_BACKUP_FILE", true, [] { return filePath(PATH_BACKUP_FILE, "20260131", "7.ics"); },
         "torvik/data/backup/20260131/7.ics", {"torvik/data/backup/20260131"}, {"torvik/data/backup/20260131/7.ics"}},
        {"userPath with a systemPath kind gives the empty text", true, [] { return userPath(PATH_USERS_DB, "7"); },
         nullptr, {}, {"torvik"}},
        {"filePath with kind 10 gives the empty text", true,
         [] { return filePath(PATH_SYSTEM_LOG_DB, "202601", "7"); }, nullptr, {}, {"torvik"}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new temporary directory per row, removed at the end of the iteration, so directories
        // created by one row cannot satisfy the next row's existence checks.
        TempDir temp;
        const fs::path caseHome = temp.path() / "home";
        // Rows with homeExists false leave the home missing, to show which kinds create it:
        // PATH_HOME and PATH_VERSION_FILE do.
        if (c.homeExists) fs::create_directory(caseHome);
        Torvik::Service::ServiceManager::setEnvironment(caseHome.string(), "torvik_qyx_srv");

        const std::string result = c.resolve();
        // nullptr stands for the empty text and "." for the home itself, since caseHome / "."
        // would not compare equal to the bare home path.
        if (c.expected == nullptr) {
            EXPECT_EQ("", result);
        } else if (std::string(c.expected) == ".") {
            EXPECT_EQ(caseHome.string(), result);
        } else {
            EXPECT_EQ((caseHome / c.expected).string(), result);
        }
        for (const char* dir : c.existing) EXPECT_TRUE(fs::is_directory(caseHome / dir)) << dir;
        for (const char* place : c.absent) EXPECT_FALSE(fs::exists(caseHome / place)) << place;
    }
}

// The second resolution must return the same path and leave the user's directory as it is; the
// marker written between the calls would be gone if the directory were removed and recreated.
TEST_F(PathResolution, ResolvingTwiceFindsTheDirectoriesInPlace) {
    const std::string first = userPath(PATH_CALENDAR_DB, "7");
    writeFile(users() / "7" / "marker");
    EXPECT_EQ(first, userPath(PATH_CALENDAR_DB, "7"));
    EXPECT_TRUE(fs::exists(users() / "7" / "marker"));
}

// Sixteen threads per round, half resolving the calendar path and half the user log path, all
// racing to create torvik, torvik/data and the levels below. An exception from a thread that finds
// a directory just made by another counts as a failure.
TEST_F(PathResolution, ThreadsCreatingTheSameDirectoriesAtOnceAllSucceed) {
    for (int round = 0; round < 10; ++round) {
        // Each round removes the whole tree, so every round races on creating it again.
        fs::remove_all(base());
        std::atomic<bool> go{false};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i) {
            // i is copied into each thread and the flags are shared by reference; the threads spin
            // until go is set, so they start as close together as possible.
            threads.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                try {
                    if (i % 2 == 0) userPath(PATH_CALENDAR_DB, "7"); else filePath(PATH_USER_LOG_DB, "202601", "7");
                } catch (...) {
                    ++failures;
                }
            });
        }
        go = true;
        for (std::thread& thread : threads) thread.join();
        // ASSERT ends the test at the first round with a failure and names that round.
        ASSERT_EQ(0, failures.load()) << "round " << round;
        EXPECT_TRUE(fs::is_directory(users() / "7"));
        EXPECT_TRUE(fs::is_directory(base() / "data" / "log" / "202601"));
    }
}

// Unlike the PATH_HOME row, which creates a missing home, a place inside BASE throws here and the
// home stays missing.
TEST_F(PathResolution, AMissingHomeMakesEveryPlaceInsideBaseFail) {
    Torvik::Service::ServiceManager::setEnvironment((home() / "missing").string(), "p");
    EXPECT_THROW(systemPath(PATH_USERS_DB), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(home() / "missing"));
}

// A regular file named data sits where the data directory belongs. Every call that needs a
// directory below it throws, and the file is neither removed nor replaced.
TEST_F(PathResolution, ARegularFileInPlaceOfDataFailsBelowItAndStays) {
    fs::create_directory(base());
    writeFile(base() / "data", "keep");
    const std::vector<std::function<std::string()>> calls = {
        [] { return systemPath(PATH_USERS_DB); },
        [] { return systemPath(PATH_LOG_DIR); },
        [] { return userPath(PATH_CALENDAR_DB, "1"); },
        [] { return userPath(PATH_USER_LOCK_DIR, "1"); },
        [] { return filePath(PATH_USER_LOG_DB, "202601", "1"); },
    };
    for (const auto& call : calls) EXPECT_THROW(call(), fs::filesystem_error);
    EXPECT_TRUE(fs::is_regular_file(base() / "data"));
    // Places outside data are unaffected.
    EXPECT_EQ((base() / "bin").string(), systemPath(PATH_BIN));
}

// PATH_BIN throws here, while the table's userPath(PATH_USERS_DB) row returns the empty text
// instead.
TEST_F(PathResolution, AnUnlistedDirectoryKindOfUserPathFails) {
    EXPECT_THROW(userPath(PATH_BIN, "7"), fs::filesystem_error);
}

TEST_F(PathResolution, AnUnwritableTreeFails) {
    // The superuser is not held back by the read-and-execute-only mode set below, so the call
    // would not fail.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    fs::create_directory(base());
    fs::permissions(base(), fs::owner_read | fs::owner_exe);
    EXPECT_THROW(systemPath(PATH_USERS_DB), fs::filesystem_error);
    // Gives the owner write access back so that the temporary directory can be removed at the end.
    fs::permissions(base(), fs::owner_all);
}

// An empty home makes the result a relative path, so the directories are created under the current
// directory. The test therefore switches to a temporary directory and back.
TEST_F(PathResolution, AnEmptyHomeResolvesAgainstTheCurrentDirectory) {
    TempDir cwd;
    const fs::path previous = fs::current_path();
    fs::current_path(cwd.path());
    Torvik::Service::ServiceManager::setEnvironment("", "");
    std::string bin;
    EXPECT_NO_THROW(bin = systemPath(PATH_BIN));
    // The previous directory is restored before any check. EXPECT_NO_THROW above keeps a throw
    // from skipping this line.
    fs::current_path(previous);
    EXPECT_EQ("torvik/bin", bin);
    EXPECT_TRUE(fs::is_directory(cwd.path() / "torvik" / "bin"));
}

TEST(FormatInt, FormatsOneValue) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "0"}, {7, "7"}, {-3, "-3"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : cases) EXPECT_EQ(c.second, formatInt("%d", c.first));
}

TEST(LayoutConstants, HoldTheirTexts) {
    EXPECT_EQ("%Y%m", LOG_MONTH_FORMAT);
    EXPECT_EQ("2.27.0", APPLICATION_VERSION);
}

}  // namespace
