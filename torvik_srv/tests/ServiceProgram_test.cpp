// The real program on a temporary installation: exit codes, the single instance, the orderly stop on each
// termination signal, and the start and stop records.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <functional>

#include "ServiceProcess.h"
#include "TempHome.h"

using namespace TorvikSrvTest;
using namespace std::chrono_literals;

namespace {

// Fields are code|message|user_id|process|status|level|type, as joined by
// Installation::systemRecords. These records have no user, so user_id reads NULL.
const std::string START_RECORD = "10000001|service starting up.|NULL|torvik_qyx_srv|10|30|30";
const std::string STOP_RECORD = "10000002|server shutting down.|NULL|torvik_qyx_srv|10|30|30";

// Each test gets a fresh temporary installation. Looping tests build their own Installation per
// case, because the lock file, log and records stay after each run.
class ServiceProgramTest : public ::testing::Test {
protected:
    Installation inst;
};

}  // namespace

TEST_F(ServiceProgramTest, HelpPrintsUsageAndEndsWithZeroWithoutLockOrRecord)
{
    inst.configure();
    // --help wins over the unknown option after it. The run exits 0 without creating the lock file
    // or the data tree.
    auto run = inst.start({"--help", "--no-such-option"}, "help");
    EXPECT_EQ(run->wait(), 0);
    const std::string out = inst.readOutput("help", "stdout");
    EXPECT_NE(out.find("usage: torvik_qyx_srv OPTIONS"), std::string::npos) << out;
    EXPECT_NE(out.find("hovanta's roza ruz ideriraroro server application"), std::string::npos) << out;
    EXPECT_NE(out.find("display help information on command line arguments"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(inst.bin / "torvik_srv.lck"));
    EXPECT_FALSE(fs::exists(inst.home / "torvik" / "data"));
    // serviceLines drops the framework's subsystem debug lines, so only the framework's own start
    // and stop lines remain.
    EXPECT_EQ(inst.serviceLines(), (std::vector<std::string>{"Information|starting up", "Information|shutting down"}));
}

TEST_F(ServiceProgramTest, ShortHelpOptionWorksToo)
{
    inst.configure();
    auto run = inst.start({"-h"}, "help");
    EXPECT_EQ(run->wait(), 0);
    EXPECT_NE(inst.readOutput("help", "stdout").find("--help"), std::string::npos);
}

TEST_F(ServiceProgramTest, EachTerminationSignalStopsInOrder)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        Installation one;
        // The extra setting must come back in the log as one of the configuration milestones
        // below.
        one.configure({"synctask.process = 2"});
        auto run = one.start();
        // The REMOVE PASSING FILES trace is the main task's last schedule line. The signal
        // therefore reaches a running program, not one still starting.
        ASSERT_TRUE(one.waitUntilRunning());
        run->signal(signal);
        EXPECT_EQ(run->wait(), 0);
        EXPECT_EQ(one.systemRecords(), (std::vector<std::string>{START_RECORD, STOP_RECORD}));
        const auto lines = one.serviceLines();
        const std::vector<std::string> milestones = {
            "Information|starting up",
            "Information|application.version = 2.27.0",
            "Information|application.dir = " + one.home.string(),
            "Information|synctask.process = 2",
            "Trace|REMOVE PASSING FILES DISABLE!!",
            "Error|ERROR GETTING NOTIFICATION FROM QUEUE.",
            "Information|shutting down",
        };
        // at only moves forward, so each milestone must follow the previous one. Once one is
        // missing, at stays at end and every later milestone fails too.
        auto at = lines.begin();
        for (const auto& milestone : milestones) {
            at = std::find(at, lines.end(), milestone);
            EXPECT_NE(at, lines.end()) << "missing or out of order: " << milestone;
        }
        // The whole log is counted here, framework lines included: exactly two queue errors before
        // the stop.
        EXPECT_EQ(one.countLines("Error|ERROR GETTING NOTIFICATION FROM QUEUE."), 2);
        EXPECT_EQ(lines.back(), "Information|shutting down");
        // The lock file stays, empty and unlocked.
        EXPECT_TRUE(fs::exists(one.bin / "torvik_srv.lck"));
        // Size zero shows that the program writes nothing into the lock file it leaves behind.
        EXPECT_EQ(fs::file_size(one.bin / "torvik_srv.lck"), 0u);
    }
}

TEST_F(ServiceProgramTest, ASecondInstanceEndsWith69AndWritesNoRecord)
{
    inst.configure();
    auto first = inst.start({}, "first");
    ASSERT_TRUE(inst.waitUntilRunning());
    // Taken after the first instance idles, so this holds its start record only.
    const auto recordsBefore = inst.systemRecords();

    auto second = inst.start({}, "second");
    // The second instance finds the lock held. It logs once, writes no record, and ends with 69.
    EXPECT_EQ(second->wait(), 69);
    EXPECT_EQ(inst.countLines("Information|detected multiple starts"), 1);
    EXPECT_EQ(inst.systemRecords(), recordsBefore);

    // The first is not disturbed.
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0);
    // After the first stops, there is one start and one stop record, and none from the second
    // instance.
    EXPECT_EQ(inst.systemRecords(), (std::vector<std::string>{START_RECORD, STOP_RECORD}));
}

TEST_F(ServiceProgramTest, ALockFileLeftByAKilledInstanceDoesNotBlockTheNextStart)
{
    inst.configure();
    auto killed = inst.start({}, "killed");
    ASSERT_TRUE(inst.waitUntilRunning());
    // SIGKILL skips the orderly stop, so the lock file remains. wait reports 128 plus the signal
    // number.
    killed->signal(SIGKILL);
    EXPECT_EQ(killed->wait(), 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(inst.bin / "torvik_srv.lck"));

    // The old log is removed, so the check below sees only the next run's lines.
    fs::remove(inst.logFile);
    auto next = inst.start({}, "next");
    ASSERT_TRUE(inst.waitUntilRunning());
    next->signal(SIGINT);
    EXPECT_EQ(next->wait(), 0);
    // The file left behind does not count as a running instance.
    EXPECT_FALSE(inst.hasLine("Information|detected multiple starts"));
}

TEST_F(ServiceProgramTest, AnUnknownOptionEndsWith70BeforeInitialize)
{
    inst.configure();
    auto run = inst.start({"--no-such-option"}, "bad");
    // The option is rejected before initialization, so there is no starting up line and no lock
    // file.
    EXPECT_EQ(run->wait(), 70);
    EXPECT_FALSE(inst.hasLine("Information|starting up"));
    EXPECT_FALSE(fs::exists(inst.bin / "torvik_srv.lck"));
}

TEST_F(ServiceProgramTest, ABadOptionArgumentEndsWith70)
{
    inst.configure();
    // --help takes no argument. Giving it one fails the same way as an unknown option.
    auto run = inst.start({"--help=yes"}, "bad");
    EXPECT_EQ(run->wait(), 70);
}

TEST_F(ServiceProgramTest, ALockFileThatCannotBeCreatedEndsWith73)
{
    inst.configure();
    // A directory at the lock file's name cannot be opened as the lock file. The program names the
    // path once, writes no record, and ends with 73.
    fs::create_directory(inst.bin / "torvik_srv.lck");
    auto run = inst.start();
    EXPECT_EQ(run->wait(), 73);
    EXPECT_EQ(inst.countLines("Error|coundn't open lock file: " + (inst.bin / "torvik_srv.lck").string()), 1);
    EXPECT_TRUE(inst.systemRecords().empty());
}

// A symbolic link at the lock file's name is refused, whatever it points to: the file it points to is neither
// emptied nor created.
TEST_F(ServiceProgramTest, ALinkInThePlaceOfTheLockFileEndsWith73AndTouchesNothing)
{
    inst.configure();
    const fs::path lock = inst.bin / "torvik_srv.lck";
    const fs::path precious = inst.root.path() / "precious.txt";
    const fs::path missing = inst.root.path() / "not there";
    std::ofstream(precious.string()) << "keep me";
    // Two targets: an existing file with content, and a path that does not exist. The lock link
    // and the log are removed before each run, so each count covers one run.
    for (const fs::path& target : {precious, missing}) {
        SCOPED_TRACE(target.string());
        fs::remove(lock);
        fs::remove(inst.logFile);
        fs::create_symlink(target, lock);
        auto run = inst.start();
        EXPECT_EQ(run->wait(), 73);
        EXPECT_EQ(inst.countLines("Error|coundn't open lock file: " + lock.string()), 1);
        // The program does not replace or remove the link.
        EXPECT_TRUE(fs::is_symlink(lock));
    }
    EXPECT_EQ(TorvikTest::readFile(precious), "keep me");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(inst.systemRecords().empty());
}

// The lock file is opened without emptying it; it stays as it is found.
TEST_F(ServiceProgramTest, AnExistingLockFileIsNotEmptied)
{
    inst.configure();
    // Content written before the start must survive a full run and an orderly stop.
    std::ofstream((inst.bin / "torvik_srv.lck").string()) << "left by hand";
    auto run = inst.start();
    ASSERT_TRUE(inst.waitUntilRunning());
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(), 0);
    EXPECT_EQ(TorvikTest::readFile(inst.bin / "torvik_srv.lck"), "left by hand");
}

// Started through a link in another directory, the program takes its home and its configuration files from
// where the program file really lies, not from beside the link.
TEST_F(ServiceProgramTest, StartedThroughALinkElsewhereTheProgramKeepsItsOwnDirectory)
{
    inst.configure({"synctask.process = 1"});
    const fs::path elsewhere = inst.root.path() / "links" / "torvik" / "bin";
    fs::create_directories(elsewhere);
    // A configuration beside the link that must not be read: it would send the home elsewhere.
    std::ofstream((elsewhere / "torvik_qyx_srv.properties").string())
        << "hovantas.home = " << (inst.root.path() / "wrong home").string() << "\n";
    const fs::path link = elsewhere / "torvik_qyx_srv";
    fs::create_symlink(inst.program, link);

    // ChildProcess is used directly because Installation::start always runs inst.program. Here the
    // path given to the child is the link.
    ChildProcess run(link.string(), {}, inst.root.path(), inst.root.path() / "link");
    ASSERT_TRUE(inst.waitUntilRunning());
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 0);
    // application.dir is inst.home, and synctask.process = 1 comes from the real configuration.
    // Together they show that files were taken from beside inst.program.
    EXPECT_TRUE(inst.hasLine("Information|application.dir = " + inst.home.string()));
    EXPECT_TRUE(inst.hasLine("Information|synctask.process = 1"));
    EXPECT_TRUE(fs::exists(inst.bin / "torvik_srv.lck"));
    EXPECT_EQ(inst.systemRecords(), (std::vector<std::string>{START_RECORD, STOP_RECORD}));
    // Nothing was built beside the link or where its configuration points.
    EXPECT_FALSE(fs::exists(inst.root.path() / "links" / "torvik" / "data"));
    EXPECT_FALSE(fs::exists(inst.root.path() / "wrong home"));
}

TEST_F(ServiceProgramTest, AConfigurationFileThatCannotBeReadEndsWith78)
{
    inst.configure();
    // An XML configuration with unclosed elements beside the properties file fails the start with
    // 78 before any lock file is made.
    std::ofstream((inst.bin / "torvik_qyx_srv.xml").string()) << "<config><synctask>";
    auto run = inst.start({}, "config");
    EXPECT_EQ(run->wait(), 78);
    EXPECT_FALSE(fs::exists(inst.bin / "torvik_srv.lck"));
}

// A configuration file that is not a regular file ends the program at once with 78 and names the file: the
// framework's reader would spin for ever on a directory and block on a named pipe, with the termination signals
// not yet awaited.
TEST_F(ServiceProgramTest, AConfigurationFileThatIsNoRegularFileEndsWith78AtOnce)
{
    // make builds the non-regular entry at the configuration path. reason is the text expected in
    // stderr, followed by ": " and that path.
    struct Case {
        const char* name;
        bool withLogging;  // the properties file that sends the log to a file
        const char* extension;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    // The properties case skips configure because its own file is the directory. Without file
    // logging, only stderr is checked.
    const std::vector<Case> cases = {
        {"properties directory", false, "properties", [](const fs::path& p) { fs::create_directory(p); },
         "configuration file is a directory"},
        {"ini directory", true, "ini", [](const fs::path& p) { fs::create_directory(p); },
         "configuration file is a directory"},
        {"xml named pipe", true, "xml", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         "configuration file is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation one;
        if (c.withLogging) one.configure();
        const fs::path file = one.bin / (std::string("torvik_qyx_srv.") + c.extension);
        c.make(file);
        auto run = one.start({}, "config");
        // A 10 s limit instead of the default 20 s. A program stuck on the entry would be killed
        // and give -1, not 78.
        EXPECT_EQ(run->wait(10s), 78);
        const std::string err = one.readOutput("config", "stderr");
        EXPECT_NE(err.find(std::string(c.reason) + ": " + file.string()), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(one.bin / "torvik_srv.lck"));
    }
}

TEST_F(ServiceProgramTest, ABinPathThatIsNoDirectoryEndsWith70WithTheReason)
{
    // The program and its configuration come from elsewhere; the configured home has a file where bin belongs.
    inst.configure({"hovantas.home = " + (inst.root.path() / "other").string()});
    fs::create_directories(inst.root.path() / "other" / "torvik");
    std::ofstream((inst.root.path() / "other" / "torvik" / "bin").string()) << "not a directory";
    auto run = inst.start();
    EXPECT_EQ(run->wait(), 70);
    bool reason = false;
    for (const auto& line : inst.logLines()) {
        // rfind with position 0 only matches at the start, so this is a prefix test for Error
        // lines that name the bad bin path.
        reason |= line.rfind("Error|", 0) == 0 && line.find((inst.root.path() / "other" / "torvik" / "bin").string()) != std::string::npos;
    }
    EXPECT_TRUE(reason);
}

TEST_F(ServiceProgramTest, ARelativeHomeIsMadeAbsoluteAtStart)
{
    // The program runs in the installation's root directory (see Installation::start).
    inst.configure({"hovantas.home = relative/home"});
    fs::create_directories(inst.root.path() / "relative" / "home");
    auto run = inst.start();
    ASSERT_TRUE(inst.waitUntilRunning());
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(), 0);
    const fs::path home = inst.root.path() / "relative" / "home";
    EXPECT_TRUE(inst.hasLine("Information|application.dir = " + home.string()));
    EXPECT_TRUE(fs::exists(home / "torvik" / "bin" / "torvik_srv.lck"));
}

// A main task that cannot start ends the program by itself, without a termination request: the reason at
// critical priority, the orderly stop with its record, and 70, so that the unit's restart policy applies.
TEST_F(ServiceProgramTest, AMainTaskThatFailsEndsTheProgramWith70)
{
    // spoil damages the data directory before the start. reason is text that the one Critical line
    // must contain.
    struct Case {
        const char* name;
        std::function<void(const fs::path& data)> spoil;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"the users tree is a file",
         [](const fs::path& data) { std::ofstream((data / "users").string()) << "not a directory"; }, "users"},
        {"a garbage users database",
         [](const fs::path& data) {
             fs::create_directories(data / "users");
             // 8192 'g' bytes do not form a database file. The expected reason is the storage
             // library's "file is not a database".
             std::ofstream((data / "users" / "users").string()) << std::string(8192, 'g');
         },
         "file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation one;
        one.configure();
        // The data directory is created first, so each spoil can place its entry inside it.
        fs::create_directories(one.home / "torvik" / "data");
        c.spoil(one.home / "torvik" / "data");
        auto run = one.start();
        EXPECT_EQ(run->wait(10s), 70);
        int criticals = 0;
        for (const auto& line : one.logLines()) {
            if (line.rfind("Critical|", 0) == 0) {
                ++criticals;
                EXPECT_NE(line.find(c.reason), std::string::npos) << line;
            }
        }
        // There is exactly one Critical line, and no Check Trigger trace, so the main loop never
        // ran. Even so, the start and stop records are both written and the log ends with shutting
        // down.
        EXPECT_EQ(criticals, 1);
        EXPECT_FALSE(one.hasLineStarting("Trace|Check Trigger"));
        EXPECT_EQ(one.systemRecords(), (std::vector<std::string>{START_RECORD, STOP_RECORD}));
        EXPECT_EQ(one.serviceLines().back(), "Information|shutting down");
    }
}

TEST_F(ServiceProgramTest, ASignalDuringStartUpStillEndsInTheOrderlyStop)
{
    inst.configure();
    auto run = inst.start();
    // The signal is sent as soon as the starting up line appears, not after waitUntilRunning. It
    // can therefore arrive during start-up.
    ASSERT_TRUE(eventually([&] { return inst.hasLine("Information|starting up"); }));
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(), 0);
    EXPECT_EQ(inst.systemRecords(), (std::vector<std::string>{START_RECORD, STOP_RECORD}));
    EXPECT_EQ(inst.serviceLines().back(), "Information|shutting down");
}

TEST_F(ServiceProgramTest, AMissingBinDirectoryIsCreated)
{
    // The home exists but has no torvik/bin. The run must create bin and place the lock file
    // there.
    const fs::path other = inst.root.path() / "fresh home";
    fs::create_directories(other);
    inst.configure({"hovantas.home = " + other.string()});
    auto run = inst.start();
    ASSERT_TRUE(inst.waitUntilRunning());
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(), 0);
    EXPECT_TRUE(fs::exists(other / "torvik" / "bin" / "torvik_srv.lck"));
}

TEST_F(ServiceProgramTest, AMissingHomeEndsWith70WithTheReason)
{
    const fs::path missing = inst.root.path() / "no such home";
    inst.configure({"hovantas.home = " + missing.string()});
    auto run = inst.start();
    EXPECT_EQ(run->wait(), 70);
    bool reason = false;
    for (const auto& line : inst.logLines()) {
        reason |= line.rfind("Error|", 0) == 0 && line.find(missing.string()) != std::string::npos;
    }
    EXPECT_TRUE(reason);
    // The program reports the missing home with an Error line naming it, and does not create it.
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ServiceProgramTest, AReadOnlyBinDirectoryEndsWith73)
{
    // The superuser ignores permission bits, so opening the lock file would succeed and no 73
    // could be observed.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    inst.configure();
    // Read and search only: the program can still be found and run, but no file can be created in
    // bin.
    fs::permissions(inst.bin, fs::owner_read | fs::owner_exe);
    auto run = inst.start();
    const int rc = run->wait();
    // Permissions are restored before the expectations, so a failing check does not leave bin
    // read-only.
    fs::permissions(inst.bin, fs::owner_all);
    EXPECT_EQ(rc, 73);
    EXPECT_EQ(inst.countLines("Error|coundn't open lock file: " + (inst.bin / "torvik_srv.lck").string()), 1);
}
