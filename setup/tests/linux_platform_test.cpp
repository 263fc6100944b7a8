/*
 * Tests LinuxLauncherPlatform, which performs the launcher's platform calls on Linux. It lists
 * services from systemd unit-file directories, which it takes from systemd-analyze or
 * SYSTEMD_UNIT_PATH. It writes message boxes as text to a stream, with an optional line read to
 * confirm, and sends debug text to a separate stream. It starts msiexec from PATH, splitting a
 * Windows-style parameter string into arguments. Fixtures build files in a TempDir and point the
 * platform's streams at string streams through Settings, while ScopedEnv changes environment
 * variables for one scope. The last group runs the built program in a shell with a cleared
 * environment and checks the files its output went to.
 */
#include "LinuxLauncherPlatform.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "SetupTestSupport.h"
#include "setup/Launcher.h"
#include "setup/LauncherTexts.h"

namespace Torvik::Setup {
namespace {

using Testing::ReadFile;
using Testing::TempDir;
using Testing::WriteFile;
using Testing::WriteStubInstaller;

// Sets (or, given nothing, unsets) an environment variable for the life of the object and puts the
// old value back.
class ScopedEnv {
 public:
  // The old value is copied before setenv or unsetenv runs, because either call may invalidate the
  // pointer getenv returned.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores the saved value, or unsets the variable if there was none, so an absent variable does
  // not come back as an empty one.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Copying would restore the variable twice, once from each object.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object. Every use passes a string
  // literal.
  const char* name_;
  std::optional<std::string> old_;
};

// Keeps "unset" (nullopt) apart from "set to empty", a difference the unit-path cases depend on.
std::optional<std::string> Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// systemd 252's system unit directories on Debian 12, as `systemd-analyze unit-paths` prints them.
const std::vector<std::string> kSystemdDirectories = {
    "/etc/systemd/system.control", "/run/systemd/system.control", "/run/systemd/transient",
    "/run/systemd/generator.early", "/etc/systemd/system", "/etc/systemd/system.attached",
    "/run/systemd/system", "/run/systemd/system.attached", "/run/systemd/generator",
    "/usr/local/lib/systemd/system", "/lib/systemd/system", "/usr/lib/systemd/system",
    "/run/systemd/generator.late"};

std::vector<std::string> Plus(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// The first line shared by both final texts, as it must appear after conversion to UTF-8.
const char kFirstWords[] = u8"これでインストールは完了です。";

// A minimal service unit whose [Unit] Description becomes the listed display name.
std::string Unit(const std::string& description) {
  return "[Unit]\nDescription=" + description + "\n\n[Service]\nExecStart=/bin/true\n";
}

class LinuxPlatformTest : public ::testing::Test {
 protected:
  // Only the directories and out are set. Every other setting keeps its default, so debug output
  // and confirmation are off unless a test turns them on.
  LinuxLauncherPlatform::Settings SettingsFor(std::vector<std::string> unitDirectories) {
    LinuxLauncherPlatform::Settings settings;
    settings.unitDirectories = std::move(unitDirectories);
    settings.out = &out_;
    return settings;
  }

  TempDir temp_;
  std::ostringstream out_;
};

// Only *.service files are listed. A unit name found in an earlier directory hides the same name
// in later ones.
TEST_F(LinuxPlatformTest, ListsInstalledServiceUnitsByName) {
  const std::string etc = temp_ / "etc", lib = temp_ / "lib";
  WriteFile(lib + "/quarn_qyx_srv.service", Unit("hovanta's Roza ruz ideriraroro service (qyx)"));
  WriteFile(lib + "/alpha.service", Unit("Alpha from lib"));
  WriteFile(etc + "/alpha.service", Unit("Alpha from etc"));  // earlier directory wins
  WriteFile(lib + "/bare.service", "[Service]\nExecStart=/bin/true\n");
  // The Description is read only from [Unit], with blanks around the key and value trimmed, and
  // the last one wins. Comment lines and other sections are ignored.
  WriteFile(lib + "/spaced.service",
            "# comment\n[Unit]\n  Description =  Spaced out  \nDescription=Second wins\n"
            "[Install]\nDescription=not the unit's\n");
  // A template, whose name ends in "@", is skipped, while its instance is listed.
  WriteFile(lib + "/getty@.service", Unit("template"));
  WriteFile(lib + "/getty@tty1.service", Unit("instance"));
  WriteFile(lib + "/cron.socket", Unit("a socket"));
  WriteFile(lib + "/masked.service", Unit("masked below"));
  // The etc directory comes first, so its link to /dev/null masks the lib unit of the same name.
  std::filesystem::create_symlink("/dev/null", etc + "/masked.service");
  WriteFile(lib + "/emptied.service", Unit("masked by an empty file"));
  WriteFile(etc + "/emptied.service", "");
  // An empty unit file is not listed, nor is a link that resolves to /dev/null or to an empty
  // file.
  WriteFile(lib + "/empty.service", "");
  std::filesystem::create_symlink("/dev/./null", lib + "/nulled.service");
  std::filesystem::create_symlink("empty.service", lib + "/to-empty.service");
  // Subdirectories such as .wants are not units and are passed over.
  std::filesystem::create_directories(lib + "/multi-user.target.wants");

  // A directory that doesn't exist is skipped without failing the list.
  LinuxLauncherPlatform platform(SettingsFor({etc, temp_ / "missing", lib}));
  ASSERT_TRUE(platform.openServiceManager());
  const ServiceList list = platform.enumerateServices();
  platform.closeServiceManager();

  EXPECT_TRUE(list.succeeded);
  std::vector<std::pair<std::string, std::string>> names;
  for (const ServiceEntry& e : list.entries) names.emplace_back(e.serviceName, e.displayName);
  // Expected in name order, although the files were created in another order. bare has no
  // Description, so its display name is its unit name.
  EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                       {"alpha", "Alpha from etc"},
                       {"bare", "bare"},
                       {"getty@tty1", "instance"},
                       {"quarn_qyx_srv", "hovanta's Roza ruz ideriraroro service (qyx)"},
                       {"spaced", "Second wins"}}));
}

// openServiceManager succeeds only when at least one listed path is an existing directory. An
// empty list, missing paths and regular files all fail.
TEST_F(LinuxPlatformTest, ServiceManagerNeedsAUnitDirectory) {
  WriteFile(temp_ / "file", "not a directory");
  EXPECT_FALSE(LinuxLauncherPlatform(SettingsFor({})).openServiceManager());
  EXPECT_FALSE(
      LinuxLauncherPlatform(SettingsFor({temp_ / "missing", temp_ / "file"})).openServiceManager());
  EXPECT_TRUE(LinuxLauncherPlatform(SettingsFor({temp_ / "missing", temp_.path()}))
                  .openServiceManager());
}

TEST_F(LinuxPlatformTest, UnreadableUnitDirectoryFailsTheList) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const std::string locked = temp_ / "locked";
  WriteFile(temp_ / "open/one.service", Unit("One"));
  std::filesystem::create_directories(locked);
  ::chmod(locked.c_str(), 0);
  // The unreadable directory comes first, to show that the listing goes on past it.
  LinuxLauncherPlatform platform(SettingsFor({locked, temp_ / "open"}));
  // Called without openServiceManager, which the listing doesn't need.
  const ServiceList list = platform.enumerateServices();
  ::chmod(locked.c_str(), 0700);
  EXPECT_FALSE(list.succeeded);
  // Any error other than kErrorMoreData makes the launcher stop rather than read again.
  EXPECT_NE(list.error, kErrorMoreData);
  // Entries from the readable directory still come back beside the failure.
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].serviceName, "one");
}

// A directory entry that cannot be followed fails the list whoever runs the test.
TEST_F(LinuxPlatformTest, UnitDirectoryThatCannotBeOpenedFailsTheList) {
  // A link to itself can't be opened as a directory whatever the permissions, so this failure also
  // happens under root.
  std::filesystem::create_symlink("loop", temp_ / "loop");
  WriteFile(temp_ / "open/one.service", Unit("One"));
  LinuxLauncherPlatform platform(SettingsFor({temp_ / "open", temp_ / "loop"}));
  const ServiceList list = platform.enumerateServices();
  EXPECT_FALSE(list.succeeded);
  // The error is the errno value that opening the directory gave.
  EXPECT_EQ(list.error, static_cast<std::uint32_t>(ELOOP));
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].serviceName, "one");
}

TEST(LinuxSettings, SystemdDefaultsAreItsFullList) {
  EXPECT_EQ(SystemdDefaultUnitDirectories(), kSystemdDirectories);
  // Where systemd is installed, it agrees.
  ScopedEnv unset("SYSTEMD_UNIT_PATH", std::nullopt);
  if (const auto fromSystemd = SystemdUnitPaths()) {
    EXPECT_EQ(*fromSystemd, kSystemdDirectories);
  }
}

struct UnitPathCase {
  std::optional<std::string> unitPath;
  std::vector<std::string> directories;
};

// Empty parts are dropped. A trailing colon appends the defaults, but leading colons don't. For
// example, "::/c:" gives /c followed by the defaults. ":" gives only the defaults, and an empty
// value gives no directories at all.
const UnitPathCase kUnitPathCases[] = {
    {std::nullopt, kSystemdDirectories},
    {"/a::/b", {"/a", "/b"}},
    {"/a:", Plus({"/a"}, kSystemdDirectories)},
    {"::/c:", Plus({"/c"}, kSystemdDirectories)},
    {":", kSystemdDirectories},
    {"", {}},
};

TEST(LinuxSettings, UnitDirectoriesFromTheVariable) {
  for (const UnitPathCase& c : kUnitPathCases) {
    // nullptr stands for an unset variable, which yields the defaults.
    EXPECT_EQ(UnitDirectoriesFrom(c.unitPath ? c.unitPath->c_str() : nullptr, kSystemdDirectories),
              c.directories)
        << c.unitPath.value_or("(not set)");
  }
}

// The same directories whether systemd tells them (where it is installed) or the launcher reads
// the variable itself (with a PATH that has no systemd); the variable is as it was afterwards.
TEST(LinuxSettings, UnitPathFollowsSystemd) {
  const std::optional<std::string> before = Getenv("SYSTEMD_UNIT_PATH");
  Testing::TempDir noSystemd;
  // The first pass uses the real PATH, so systemd-analyze answers if installed. The second uses an
  // empty directory, so the launcher must parse the variable itself. Both passes must give the
  // same lists.
  const std::optional<std::string> paths[] = {Getenv("PATH"), noSystemd.path()};
  for (const std::optional<std::string>& path : paths) {
    // Declared outside the loop over cases, so PATH is restored after each case's
    // SYSTEMD_UNIT_PATH.
    ScopedEnv searched("PATH", path);
    for (const UnitPathCase& c : kUnitPathCases) {
      ScopedEnv unitPath("SYSTEMD_UNIT_PATH", c.unitPath);
      EXPECT_EQ(LinuxLauncherPlatform::settingsFromEnvironment().unitDirectories, c.directories)
          << "SYSTEMD_UNIT_PATH " << c.unitPath.value_or("(not set)") << ", PATH "
          << path.value_or("");
    }
  }
  EXPECT_EQ(Getenv("SYSTEMD_UNIT_PATH"), before);
}

TEST(LinuxSettings, UnitDirectoriesComeFromSystemdWhereInstalled) {
  Testing::TempDir temp;
  ScopedEnv path("PATH", temp.path() + ":/usr/bin:/bin");
  ScopedEnv unitPath("SYSTEMD_UNIT_PATH", "/ignored");
  // This script is found first on PATH, answers only "unit-paths" and prints one directory per
  // line. A blank inside a line stays part of the path, and its answer overrides the variable.
  WriteFile(temp / "systemd-analyze",
            "#!/bin/sh\n[ \"$1\" = unit-paths ] || exit 1\nprintf '/one\\n/two dirs\\n'\n", true);
  EXPECT_EQ(LinuxLauncherPlatform::settingsFromEnvironment().unitDirectories,
            (std::vector<std::string>{"/one", "/two dirs"}));
  // A systemd-analyze that fails tells nothing: the variable is read as systemd would.
  WriteFile(temp / "systemd-analyze", "#!/bin/sh\necho /not/this; exit 1\n", true);
  // A non-zero exit makes the printed text count for nothing.
  EXPECT_EQ(SystemdUnitPaths(), std::nullopt);
  EXPECT_EQ(LinuxLauncherPlatform::settingsFromEnvironment().unitDirectories,
            (std::vector<std::string>{"/ignored"}));
  // The program to run can be given as a path. A missing program also gives nullopt.
  EXPECT_EQ(SystemdUnitPaths((temp / "missing").c_str()), std::nullopt);
}

TEST_F(LinuxPlatformTest, BoxesAreShownInUtf8WithPlainLineBreaks) {
  LinuxLauncherPlatform platform(SettingsFor({}));
  platform.messageBox(Texts::kFinalServiceFound, Texts::kCaptionAfterFoundService, kBoxInformation);
  // The caption is shown in brackets on its own line. The text follows converted to UTF-8, with
  // its CRLF line breaks reduced to LF, and ends with a line end and then an empty line. Without a
  // confirm stream no prompt is written.
  EXPECT_EQ(out_.str(), std::string("[hovanta's Sync for smartphone]\n") + kFirstWords +
                            u8"\n停止した hovanta's Roza ruz ideriraroro service を開始してください。\n\n");
}

TEST_F(LinuxPlatformTest, BoxOnATerminalWaitsForEnter) {
  std::istringstream enter("\nrest\n");
  LinuxLauncherPlatform::Settings settings = SettingsFor({});
  settings.confirm = &enter;
  LinuxLauncherPlatform platform(std::move(settings));
  // With confirm set, "[OK] " is printed after the text and one line is read from confirm.
  platform.messageBox("text", "caption", kBoxWarning);
  EXPECT_EQ(out_.str(), "[caption]\ntext\n[OK] \n");
  std::string left;
  std::getline(enter, left);
  EXPECT_EQ(left, "rest") << "exactly one line is taken per box";
}

TEST_F(LinuxPlatformTest, BoxWithBytesThatDoNotConvertStillShows) {
  LinuxLauncherPlatform platform(SettingsFor({}));
  platform.messageBox("broken \x82", "caption", kBoxWarning);
  // A lone lead byte fails conversion, and the raw bytes are printed rather than the box being
  // dropped.
  EXPECT_EQ(out_.str(), "[caption]\nbroken \x82\n\n");
}

TEST_F(LinuxPlatformTest, DebugOutputOnlyWhenAsked) {
  std::ostringstream debug;
  // With no debug stream set, debug output is dropped. With one set, the text is written exactly
  // as given, with no added line ends, and never reaches out.
  LinuxLauncherPlatform quiet(SettingsFor({}));
  quiet.debugOutput("lpServiceName:");
  LinuxLauncherPlatform::Settings settings = SettingsFor({});
  settings.debug = &debug;
  LinuxLauncherPlatform talkative(std::move(settings));
  talkative.debugOutput("lpServiceName:");
  talkative.debugOutput("x\n");
  EXPECT_EQ(debug.str(), "lpServiceName:x\n");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(LinuxPlatformTest, ModuleFileNameIsTheRunningProgram) {
  LinuxLauncherPlatform platform(SettingsFor({}));
  // By default the running program's resolved path is reported.
  EXPECT_EQ(platform.moduleFileName(), std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(platform.pathSeparator(), '/');
}

class InstallerRunTest : public LinuxPlatformTest {
 protected:
  // temp_/bin comes first in PATH, so a program written there is the one found. Base members are
  // built first, so temp_ already exists here.
  InstallerRunTest() : path_("PATH", temp_ / "bin" + ":/usr/bin:/bin") {}
  std::string record_ = temp_ / "record";
  ScopedEnv path_;
};

TEST_F(InstallerRunTest, StartsMsiexecFromPathWithTheSplitCommandLine) {
  WriteStubInstaller(temp_ / "bin/msiexec", record_, 0);
  LinuxLauncherPlatform platform(SettingsFor({}));
  // The quoted path with a blank stays a single argument, and its quotes are removed.
  EXPECT_EQ(platform.runAndWait("msiexec", "/I \"/opt/my setup/msi/setup1.msi\""), 0u);
  EXPECT_EQ(ReadFile(record_), "/I\n/opt/my setup/msi/setup1.msi\n--\n");
}

TEST_F(InstallerRunTest, ReportsTheExitCode) {
  WriteStubInstaller(temp_ / "bin/msiexec", record_, 66);
  LinuxLauncherPlatform platform(SettingsFor({}));
  EXPECT_EQ(platform.runAndWait("msiexec", "/I x"), 66u);
}

TEST_F(InstallerRunTest, EndedBySignalIsNotSuccess) {
  WriteFile(temp_ / "bin/msiexec", "#!/bin/sh\nkill -KILL $$\n", true);
  LinuxLauncherPlatform platform(SettingsFor({}));
  // A process ended by a signal reports 128 plus the signal number, here 9 for KILL, giving 137.
  // Being non-zero, it counts as failure.
  EXPECT_EQ(platform.runAndWait("msiexec", "/I x"), 128u + 9u);
}

TEST_F(InstallerRunTest, MissingOrNotExecutableIsNotStarted) {
  LinuxLauncherPlatform platform(SettingsFor({}));
  EXPECT_EQ(platform.runAndWait("msiexec", "/I x"), std::nullopt);
  WriteFile(temp_ / "bin/msiexec", "#!/bin/sh\nexit 0\n", false);
  // A file without execute permission gives the same nullopt as a missing program.
  EXPECT_EQ(platform.runAndWait("msiexec", "/I x"), std::nullopt);
}

struct SplitCase {
  const char* text;
  std::vector<std::string> arguments;
};

TEST(SplitWindowsCommandLine, ReadsArgumentsAsWindowsProgramsDo) {
  const SplitCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"/I \"C:\\Setup\\msi\\setup1.msi\"", {"/I", "C:\\Setup\\msi\\setup1.msi"}},
      {"a  b\tc", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
      {"a\\\"b", {"a\"b"}},           // odd backslashes: a literal quote
      {"\"a\\\\\" b", {"a\\", "b"}},  // even backslashes: halved, the quote closes
      {"a\\\\b", {"a\\\\b"}},         // backslashes without a quote stay as they are
      {"\"unclosed arg", {"unclosed arg"}},
  };
  // Quotes may open and close inside an argument ("x\"y z\"w" gives xy zw). An empty quoted pair
  // gives one empty argument. An unclosed quote runs to the end of the text.
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitWindowsCommandLine(c.text), c.arguments) << "text: " << c.text;
  }
}

// The launcher's logic on the Linux layer: a unit-file tree with the service, a stub installer.
TEST_F(InstallerRunTest, WholeRunWithInstalledService) {
  WriteFile(temp_ / "units/quarn_qyx_srv.service", Unit("Quarn"));
  WriteStubInstaller(temp_ / "bin/msiexec", record_, 0);
  std::ostringstream debug;
  LinuxLauncherPlatform::Settings settings = SettingsFor({temp_ / "units"});
  // Packages are resolved beside this path: media/setup gives media/msi/setup1.msi.
  settings.moduleFileName = temp_ / "media/setup";
  settings.debug = &debug;
  LinuxLauncherPlatform platform(std::move(settings));

  EXPECT_EQ(RunLauncher(platform), 0);
  EXPECT_EQ(ReadFile(record_), "/I\n" + temp_ / "media/msi/setup1.msi\n--\n/I\n" +
                                   temp_ / "media/msi/setup2.msi\n--\n");
  // Each label, value and line end is written as given, so every service takes exactly two lines.
  EXPECT_EQ(debug.str(), "lpServiceName:quarn_qyx_srv\nlpDisplayName:Quarn\n");
  const std::string shown = out_.str();
  // The warning box must be the very first thing shown.
  EXPECT_EQ(shown.find("[hovanta's Roza ruz ideriraroro]\n" + std::string(u8"すでに")), 0u);
  EXPECT_NE(shown.find("[hovanta's Sync for smartphone]\n"), std::string::npos);
}

// The built program itself, copied beside an msi folder and run as a person would run it.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(temp_ / "media/msi");
    // TORVIK_SETUP_PROGRAM names the built launcher. Copying it beside media/msi makes its
    // packages resolve inside the temporary directory.
    std::filesystem::copy_file(TORVIK_SETUP_PROGRAM, temp_ / "media/setup");
    std::filesystem::create_directories(temp_ / "units");
  }

  // Runs the copied launcher with a clean environment plus `extra`; returns its exit status.
  int Run(const std::string& extra) {
    // env -i drops every inherited variable, and SYSTEMD_UNIT_PATH names only the temporary units
    // directory. cd / shows that the packages don't depend on the working directory. stdout and
    // stderr go to files so they can be compared.
    const std::string command = "cd / && env -i PATH='" + temp_ / "bin" + ":/usr/bin:/bin' " +
                                "SYSTEMD_UNIT_PATH='" + temp_ / "units" + "' " + extra + " '" +
                                temp_ / "media/setup" + "' </dev/null >'" + temp_ / "out" +
                                "' 2>'" + temp_ / "err" + "'";
    const int status = std::system(command.c_str());
    // -1 when the shell did not exit normally, such as when it was ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir temp_;
  std::string record_ = temp_ / "record";
};

TEST_F(ProgramTest, FirstInstallation) {
  WriteStubInstaller(temp_ / "bin/msiexec", record_, 0);
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(ReadFile(record_), "/I\n" + temp_ / "media/msi/setup1.msi\n--\n/I\n" +
                                   temp_ / "media/msi/setup2.msi\n--\n");
  // With no unit in the directory, the information box and the no-service final box are shown.
  // Their line breaks appear as plain LF.
  EXPECT_EQ(ReadFile(temp_ / "out"),
            std::string(u8"[hovanta's Roza ruz ideriraroro]\n"
                        u8"hovanta's Roza ruz ideriraroro をインストール頂きまして、ありがとうございます。\n"
                        u8"引き続き hovanta's Roza ruz ideriraroro で利用する画像ファイルをインストール致します。\n"
                        u8"\n"
                        u8"[hovanta's Roza ruz ideriraroro]\n"
                        u8"これでインストールは完了です。\n"
                        u8"引き続き hoavnta's Roza ruz ideriraroro の初期設定及びサービスの登録、起動を行ってください。\n"
                        u8"\n"
                        u8"詳細は「管理者マニュアル」の「3.1.1.2 初期設定」「3.1.1.3 サービスのインストール」をご覧ください。\n"
                        u8"\n"));
  EXPECT_EQ(ReadFile(temp_ / "err"), "");
}

TEST_F(ProgramTest, UpdateWithDebugOutput) {
  WriteFile(temp_ / "units/quarn_qyx_srv.service", Unit("Quarn"));
  WriteStubInstaller(temp_ / "bin/msiexec", record_, 0);
  // Any non-empty value other than "0" turns debug output on, and it goes to stderr.
  EXPECT_EQ(Run("TORVIK_SETUP_DEBUG=1"), 0);
  const std::string out = ReadFile(temp_ / "out");
  EXPECT_EQ(out.find(std::string(u8"[hovanta's Roza ruz ideriraroro]\nすでにインストール済みの")), 0u);
  EXPECT_NE(out.find(u8"[hovanta's Sync for smartphone]\nこれでインストールは完了です。\n停止した"),
            std::string::npos);
  EXPECT_EQ(ReadFile(temp_ / "err"), "lpServiceName:quarn_qyx_srv\nlpDisplayName:Quarn\n");
}

TEST_F(ProgramTest, DebugSwitchIsOffForZeroOrNothing) {
  WriteFile(temp_ / "units/quarn_qyx_srv.service", Unit("Quarn"));
  // Exit 1 makes each run stop after the first package, which keeps the loop quick. Only stderr is
  // compared.
  WriteStubInstaller(temp_ / "bin/msiexec", record_, 1);
  const struct {
    const char* setting;
    bool on;
  } cases[] = {{"", false}, {"TORVIK_SETUP_DEBUG=", false}, {"TORVIK_SETUP_DEBUG=0", false},
               {"TORVIK_SETUP_DEBUG=1", true}, {"TORVIK_SETUP_DEBUG=yes", true}};
  for (const auto& c : cases) {
    // The program exits 0 even though the package failed.
    EXPECT_EQ(Run(c.setting), 0);
    EXPECT_EQ(ReadFile(temp_ / "err"), c.on ? "lpServiceName:quarn_qyx_srv\nlpDisplayName:Quarn\n" : "")
        << "with '" << c.setting << "'";
  }
}

TEST_F(ProgramTest, FailedPackageEndsSilentlyWithZero) {
  WriteStubInstaller(temp_ / "bin/msiexec", record_, 1);
  // The failed first package ends the run before the second package and before any box.
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(ReadFile(record_), "/I\n" + temp_ / "media/msi/setup1.msi\n--\n");
  EXPECT_EQ(ReadFile(temp_ / "out"), "");
}

TEST_F(ProgramTest, MissingInstallerEndsSilentlyWithZero) {
  // With no msiexec in temp_/bin, the first package can't start, and the program still ends with 0
  // and shows nothing.
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(ReadFile(temp_ / "out"), "");
}

}  // namespace
}  // namespace Torvik::Setup
