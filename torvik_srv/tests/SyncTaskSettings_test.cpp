/*
 * Checks how the main task reads its sync settings from the application configuration. Each
 * setting is logged at information priority as "key = value". An integer outside its range falls
 * back to the default without a warning. Text that cannot be read as a value falls back with
 * exactly one warning. One bad key leaves the others as read. The fixture's TestApplication is
 * built before each test body, so the getters and MainTask see its configuration and write into
 * its recording logger, which the helpers filter by priority.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MainTask.h"
#include "ServiceTestSupport.h"

using namespace Torvik;
using TorvikSrvTest::TestApplication;

namespace {

class SyncTaskSettingsTest : public ::testing::Test {
protected:
    // Only the settings echo is logged at information priority. Keeping logging order lets a test
    // compare the whole sequence, or take back() as the line the last call wrote.
    std::vector<std::string> informationLines()
    {
        std::vector<std::string> result;
        for (const auto& line : app.log().snapshot()) {
            if (line.priority == Poco::Message::PRIO_INFORMATION) result.push_back(line.text);
        }
        return result;
    }
    // Counts over the whole log, which grows across the cases of a table test, so the tables
    // compare the count before and after each call.
    int warnings()
    {
        int n = 0;
        // The comparison adds as 0 or 1.
        for (const auto& line : app.log().snapshot()) n += line.priority == Poco::Message::PRIO_WARNING;
        return n;
    }

    TestApplication app;
};

}  // namespace

TEST_F(SyncTaskSettingsTest, WithoutConfigurationEveryDefaultIsLoggedInOrder)
{
    MainTask task;
    task.loadTaskSettings();
    // The vector comparison also fixes the order in which the nine keys are logged, not just their
    // values.
    EXPECT_EQ(informationLines(), (std::vector<std::string>{
                                      "synctask.process = 3",
                                      "synctask.userAccount.maxErrorCount = 10",
                                      "synctask.check.trigger = 1",
                                      "synctask.check.interval = 10",
                                      "synctask.backup.enable = true",
                                      "synctask.backup.interval = 24",
                                      "synctask.removePassingFiles.enable = false",
                                      "synctask.removePassingFiles.logSurvivalMonth = 6",
                                      "synctask.removePassingFiles.backupSurvivalDay = 30",
                                  }));
    EXPECT_EQ(warnings(), 0);
    const SyncTaskSettings& s = task.taskSettings();
    EXPECT_EQ(s.process, 3);
    EXPECT_EQ(s.checkInterval, 10);
    EXPECT_TRUE(s.backupEnable);
    EXPECT_FALSE(s.removePassingFilesEnable);
}

TEST_F(SyncTaskSettingsTest, IntegerSettingsTable)
{
    // The three bounds are passed straight to getClampedInt; warning says whether that one call
    // must add exactly one warning line.
    struct Case {
        const char* key;
        const char* value;
        int defaultValue, minValue, maxValue;
        int expected;
        bool warning;
    };
    // The range is inclusive and falls back to the default, not to a bound: "0" and "33" against
    // [1,32] give 3, while "1" and "32" stay, and "-1" against [0,1000] gives the default 10
    // rather than 0. Only unreadable text ("many", "", an unexpandable reference) warns.
    const Case cases[] = {
        {"synctask.process", "0", 3, 1, 32, 3, false},
        {"synctask.process", "33", 3, 1, 32, 3, false},
        {"synctask.process", "1", 3, 1, 32, 1, false},
        {"synctask.process", "32", 3, 1, 32, 32, false},
        {"synctask.process", "many", 3, 1, 32, 3, true},
        {"synctask.process", "0x10", 3, 1, 32, 16, false},  // the framework reads hexadecimal
        {"synctask.check.interval", "5", 10, 10, 1440, 10, false},
        {"synctask.check.interval", "1440", 10, 10, 1440, 1440, false},
        {"synctask.removePassingFiles.backupSurvivalDay", "2", 30, 3, 3650, 30, false},
        {"synctask.userAccount.maxErrorCount", "0", 10, 0, 1000, 0, false},
        {"synctask.userAccount.maxErrorCount", "-1", 10, 0, 1000, 10, false},
        {"synctask.backup.interval", "8760", 24, 1, 8760, 8760, false},
        {"synctask.backup.interval", "", 24, 1, 8760, 24, true},
        // A value that refers to itself cannot be expanded: the framework gives up after ten references.
        {"synctask.process", "${synctask.process}", 3, 1, 32, 3, true},
        {"synctask.check.trigger", "${synctask.check.trigger}0", 1, 1, 36000, 1, true},
    };
    for (const auto& c : cases) {
        // Each case overwrites its key in the shared configuration, so an earlier case of the same
        // key does not carry over.
        app.config().setString(c.key, c.value);
        const int before = warnings();
        EXPECT_EQ(getClampedInt(c.key, c.defaultValue, c.minValue, c.maxValue), c.expected) << c.key << "=" << c.value;
        EXPECT_EQ(warnings() - before, c.warning ? 1 : 0) << c.key << "=" << c.value;
        // The logged value is the returned one even on fallback, e.g. "synctask.process = 3" for
        // "33".
        EXPECT_EQ(informationLines().back(), std::string(c.key) + " = " + std::to_string(c.expected));
    }
}

TEST_F(SyncTaskSettingsTest, BooleanSettingsTable)
{
    struct Case {
        const char* value;
        bool defaultValue;
        bool expected;
        bool warning;
    };
    // Upper-case "TRUE" is accepted. An unreadable "maybe" returns whichever default is passed and
    // warns, as does a self-reference.
    const Case cases[] = {
        {"false", true, false, false}, {"no", true, false, false},  {"0", true, false, false},
        {"off", true, false, false},   {"TRUE", false, true, false}, {"yes", false, true, false},
        {"1", false, true, false},     {"maybe", true, true, true},  {"maybe", false, false, true},
        {"${synctask.backup.enable}", false, false, true},
    };
    for (const auto& c : cases) {
        app.config().setString("synctask.backup.enable", c.value);
        const int before = warnings();
        EXPECT_EQ(getLoggedBool("synctask.backup.enable", c.defaultValue), c.expected) << c.value;
        EXPECT_EQ(warnings() - before, c.warning ? 1 : 0) << c.value;
        EXPECT_EQ(informationLines().back(),
                  std::string("synctask.backup.enable = ") + (c.expected ? "true" : "false"));
    }
}

TEST_F(SyncTaskSettingsTest, OneSettingOutOfRangeLeavesTheOthersAlone)
{
    app.config().setString("synctask.removePassingFiles.backupSurvivalDay", "2");
    app.config().setString("synctask.removePassingFiles.logSurvivalMonth", "7");
    app.config().setString("synctask.process", "nine");
    MainTask task;
    task.loadTaskSettings();
    EXPECT_EQ(task.taskSettings().backupSurvivalDay, 30);
    EXPECT_EQ(task.taskSettings().logSurvivalMonth, 7);
    EXPECT_EQ(task.taskSettings().process, 3);
    // Only "nine" warns. Backup day 2 is below its minimum of 3 and silently becomes 30, and month
    // 7 is kept as given.
    EXPECT_EQ(warnings(), 1);
}

// A circle of two keys, as an operator may write it by mistake: both settings fall back to their defaults with a
// warning each, and the task's settings are read whole.
TEST_F(SyncTaskSettingsTest, ACircleOfReferencesGivesWarningsAndDefaults)
{
    app.config().setString("synctask.check.trigger", "${synctask.check.interval}");
    app.config().setString("synctask.check.interval", "${synctask.check.trigger}");
    app.config().setString("synctask.process", "2");
    MainTask task;
    task.loadTaskSettings();
    EXPECT_EQ(task.taskSettings().checkTrigger, 1);
    EXPECT_EQ(task.taskSettings().checkInterval, 10);
    EXPECT_EQ(task.taskSettings().process, 2);
    // Each key in the circle fails its expansion on its own, giving one warning per key. All nine
    // settings are still logged.
    EXPECT_EQ(warnings(), 2);
    EXPECT_EQ(informationLines().size(), 9u);
}

TEST(BackupPeriod, IsCountedInSixtyFourBits)
{
    EXPECT_EQ(backupPeriodMilliseconds(1), 3600000);
    EXPECT_EQ(backupPeriodMilliseconds(24), 86400000);
    EXPECT_EQ(backupPeriodMilliseconds(596), 2145600000);
    // 597 hours × 3,600,000 ms = 2,149,200,000, above 2,147,483,647, so the result needs 64 bits.
    // 596 hours gives 2,145,600,000, just below that limit.
    EXPECT_EQ(backupPeriodMilliseconds(597), 2149200000LL);  // beyond a signed 32-bit count
    EXPECT_EQ(backupPeriodMilliseconds(8760), 31536000000LL);
}
