/*
 * Tests writeFileReplacing, which writes contents to a temporary file at replacingTempPath(target)
 * and then puts it in the target's place. The tests check that a shorter or empty write leaves
 * nothing of an earlier one and no temporary behind. They check that a failure throws
 * Poco::FileException while any earlier file stays intact. They also check that whatever already
 * lies at the temporary name, a symlink or a stale file, is replaced rather than written through.
 */
#include "ReplacingFileWriter.h"
#include "TempHome.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using Torvik::replacingTempPath;
using Torvik::writeFileReplacing;
using TorvikTest::readFile;
using TorvikTest::TempDir;

TEST(ReplacingFileWriter, WritesAndReplacesWithoutRemainder) {
    TempDir dir("replace");
    std::string target = (dir.path() / "12.ics").string();
    // A longer first text followed by "short" shows that the target holds no trailing bytes from
    // the earlier contents.
    writeFileReplacing(target, "BEGIN:VCALENDAR\r\nX-LONG:first run text\r\nEND:VCALENDAR\r\n");
    writeFileReplacing(target, "short\r\n");
    EXPECT_EQ("short\r\n", readFile(target));
    // An empty write must still leave the target as an existing, empty file.
    writeFileReplacing(target, "");
    EXPECT_EQ("", readFile(target));
    EXPECT_TRUE(boost::filesystem::exists(target));
    EXPECT_FALSE(boost::filesystem::exists(replacingTempPath(target)));
}

TEST(ReplacingFileWriter, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporary) {
    TempDir dir("replace");
    struct Case {
        const char* name;
        // Arranges the failure for the target; works also when the tests run as root.
        void (*arrange)(const boost::filesystem::path& target);
        bool earlierFile;
    };
    const Case cases[] = {
        {"temporary name taken by a directory",
         [](const boost::filesystem::path& target) {
             // A directory at the temporary name keeps the temporary file from being created, so
             // the earlier "earlier" target must survive.
             boost::filesystem::create_directory(replacingTempPath(target.string()));
         },
         true},
        {"target is a non-empty directory",
         [](const boost::filesystem::path& target) {
             // A non-empty directory at the target makes the final replacement fail after the
             // temporary has been written; the temporary must then be removed.
             boost::filesystem::create_directories(target / "inner");
         },
         false},
        {"directory missing",
         [](const boost::filesystem::path&) {},
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        boost::filesystem::path base = dir.path() / ("case" + std::to_string(n++));
        // For "directory missing", neither base nor "nowhere" is created, so the target's parent
        // does not exist.
        boost::filesystem::path target = (std::string(c.name) == "directory missing") ? base / "nowhere" / "5.ics"
                                                                                       : base / "5.ics";
        if (std::string(c.name) != "directory missing") boost::filesystem::create_directory(base);
        if (c.earlierFile) TorvikTest::writeFile(target, "earlier");
        c.arrange(target);
        EXPECT_THROW(writeFileReplacing(target.string(), "new contents"), Poco::FileException) << c.name;
        if (c.earlierFile) {
            EXPECT_EQ("earlier", readFile(target)) << c.name;
        }
        // The leftover temporary is checked only in this case, since in the first case a directory
        // deliberately sits at that name.
        if (std::string(c.name) == "target is a non-empty directory") {
            EXPECT_FALSE(boost::filesystem::exists(replacingTempPath(target.string()))) << c.name;
        }
    }
}

TEST(ReplacingFileWriter, WhatLiesAtTheTemporaryNameIsReplacedNotWrittenThrough) {
    TempDir dir("replace");
    TempDir elsewhere("elsewhere");
    const boost::filesystem::path outside = elsewhere.path() / "precious";
    TorvikTest::writeFile(outside, "someone else's data");
    const std::string target = (dir.path() / "7.ics").string();
    // A symlink at the temporary name points into another directory; writing through it would
    // change the file outside.
    boost::filesystem::create_symlink(outside, replacingTempPath(target));

    writeFileReplacing(target, "new contents");
    // The outside file keeps its data, so the link was not followed.
    EXPECT_EQ("someone else's data", readFile(outside));
    EXPECT_EQ("new contents", readFile(target));
    // The target is a regular file, so the symlink was not moved into place either.
    EXPECT_FALSE(boost::filesystem::is_symlink(target));

    // A temporary file left by a run that was killed is taken over.
    TorvikTest::writeFile(replacingTempPath(target), "half a calendar");
    writeFileReplacing(target, "whole");
    EXPECT_EQ("whole", readFile(target));
    EXPECT_FALSE(boost::filesystem::exists(replacingTempPath(target)));
}
