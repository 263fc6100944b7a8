/*
 * Drives RunLauncher and RunInstallerPackage against FakeLauncherPlatform and compares the ordered
 * calls and message boxes the fake recorded with what each case expects. A LauncherCase seeds the
 * fake with one ServiceList per enumerate call and one installer result per run, and the fake
 * takes them in order as the launcher asks. The test then checks that every seeded result was
 * used. PackageRun covers how the package path is built from the launcher's file name and
 * separator, how an exit code is judged, and where over-long text stops the run. Expected calls
 * are spelled "open", "enumerate", "close", "box", "debug <text>" and "run <program>
 * <parameters>".
 */
#include "setup/Launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeLauncherPlatform.h"
#include "setup/LauncherTexts.h"

namespace Torvik::Setup {
namespace {

using Testing::FakeLauncherPlatform;
using Box = FakeLauncherPlatform::Box;
using Calls = std::vector<std::string>;

// Each box is compared by text, caption and style value. Which boxes appear, and in what order, is
// the main outcome of a launcher case.
const Box kWarning{Texts::kWarningServiceFound, "hovanta's Roza ruz ideriraroro", 0x30};
const Box kInformation{Texts::kInformationAfterFirstPackage, "hovanta's Roza ruz ideriraroro", 0x40};
const Box kFinalFound{Texts::kFinalServiceFound, "hovanta's Sync for smartphone", 0x40};
const Box kFinalNone{Texts::kFinalNoService, "hovanta's Roza ruz ideriraroro", 0x40};

// These expect the fake's default launcher file name to lie in C:\Setup, the same directory that
// the StartedFromSetupFolder package case sets explicitly.
const std::string kRunFirst = "run msiexec /I \"C:\\Setup\\msi\\setup1.msi\"";
const std::string kRunSecond = "run msiexec /I \"C:\\Setup\\msi\\setup2.msi\"";

// The debugger output for one listed service: six pieces, one call each.
Calls Listed(const std::string& name, const std::string& display) {
  // The launcher writes these six calls for every service it looks at, before it compares the
  // name. A matching service is therefore listed in full before the warning box.
  return {"debug lpServiceName:", "debug " + name, "debug \n",
          "debug lpDisplayName:", "debug " + display, "debug \n"};
}

// Concatenates the call lists in the given order, so an expected sequence can be built from
// Listed() pieces and literal calls.
Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A ServiceList is {entries, succeeded, error}. kErrorMoreData makes the launcher enumerate again
// from the start. Any other error ends the lookup once the returned entries have been checked.
ServiceList Complete(std::vector<ServiceEntry> entries) { return {std::move(entries), true, 0}; }
ServiceList CutShort(std::vector<ServiceEntry> entries) {
  return {std::move(entries), false, kErrorMoreData};
}

// Only kOurs carries the name the launcher searches for. The other two entries never match.
const ServiceEntry kSpooler{"Spooler", "Print Spooler"};
const ServiceEntry kOurs{"quarn_qyx_srv", "hovanta's Roza ruz ideriraroro service (qyx)"};
const ServiceEntry kWuauserv{"wuauserv", "Windows Update"};

// A nullopt in installerExits means the installer could not be started. expectedCalls and
// expectedBoxes are the fake's complete records, not a subset.
struct LauncherCase {
  const char* name;
  bool managerOpens;
  std::vector<ServiceList> passes;
  std::vector<std::optional<std::uint32_t>> installerExits;
  Calls expectedCalls;
  std::vector<Box> expectedBoxes;
};

// gtest prints a parameter through operator<<, so failure messages show just the case name.
std::ostream& operator<<(std::ostream& out, const LauncherCase& c) { return out << c.name; }

class LauncherRun : public ::testing::TestWithParam<LauncherCase> {};

TEST_P(LauncherRun, CallsBoxesAndExitCode) {
  const LauncherCase& c = GetParam();
  FakeLauncherPlatform platform;
  platform.managerOpens = c.managerOpens;
  // The fake consumes these queues front first: one ServiceList per enumerate call and one exit
  // per run call.
  platform.passes.assign(c.passes.begin(), c.passes.end());
  platform.installerExits.assign(c.installerExits.begin(), c.installerExits.end());

  // RunLauncher returns 0 in every case, including cancelled and failed packages. The outcome is
  // therefore read from the calls and boxes, not from the return value.
  EXPECT_EQ(RunLauncher(platform), 0);
  EXPECT_EQ(platform.calls, c.expectedCalls);
  EXPECT_EQ(platform.boxes, c.expectedBoxes);
  // A launcher that stopped earlier than expected would leave unused exits in the queue.
  EXPECT_TRUE(platform.installerExits.empty()) << "an installer run that was expected did not happen";
}

// When the service is found, the warning box comes right after its listing and no close follows.
// When it is not found, close comes before the first run. A successful first package is followed
// by the information box. A successful second package is followed by the final box, chosen by
// whether the service was found. Any non-zero or missing exit stops the run with no further box.
// The name must match exactly, including case and length.
INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherRun,
    ::testing::Values(
        LauncherCase{"NoService", true, {Complete({kSpooler, kWuauserv})}, {0, 0},
                     Join({{"open", "enumerate"}, Listed("Spooler", "Print Spooler"),
                           Listed("wuauserv", "Windows Update"),
                           {"close", kRunFirst, "box", kRunSecond, "box"}}),
                     {kInformation, kFinalNone}},
        // The lookup stops at the match: later services are not listed and the manager stays open.
        LauncherCase{"ServiceInstalled", true, {Complete({kSpooler, kOurs, kWuauserv})}, {0, 0},
                     Join({{"open", "enumerate"}, Listed("Spooler", "Print Spooler"),
                           Listed(kOurs.serviceName, kOurs.displayName),
                           {"box", kRunFirst, "box", kRunSecond, "box"}}),
                     {kWarning, kInformation, kFinalFound}},
        LauncherCase{"NameDiffersOnlyInCase", true,
                     {Complete({{"Quarn_qyx_srv", "a"}, {"QUARN_QYX_SRV", "b"}})}, {0, 0},
                     Join({{"open", "enumerate"}, Listed("Quarn_qyx_srv", "a"),
                           Listed("QUARN_QYX_SRV", "b"),
                           {"close", kRunFirst, "box", kRunSecond, "box"}}),
                     {kInformation, kFinalNone}},
        LauncherCase{"NameWithExtraCharacters", true,
                     {Complete({{"quarn_qyx_srv2", "a"}, {"quarn_qyx_sr", "b"}})}, {0, 0},
                     Join({{"open", "enumerate"}, Listed("quarn_qyx_srv2", "a"),
                           Listed("quarn_qyx_sr", "b"),
                           {"close", kRunFirst, "box", kRunSecond, "box"}}),
                     {kInformation, kFinalNone}},
        LauncherCase{"ServiceManagerUnavailable", false, {}, {0, 0},
                     {"open", kRunFirst, "box", kRunSecond, "box"},
                     {kInformation, kFinalNone}},
        LauncherCase{"NoServicesAtAll", true, {Complete({})}, {0, 0},
                     {"open", "enumerate", "close", kRunFirst, "box", kRunSecond, "box"},
                     {kInformation, kFinalNone}},
        // A list cut short is read again from its start, so the first services are listed twice.
        LauncherCase{"ListGrewWhileRead", true,
                     {CutShort({kSpooler}), Complete({kSpooler, kWuauserv})}, {0, 0},
                     Join({{"open", "enumerate"}, Listed("Spooler", "Print Spooler"), {"enumerate"},
                           Listed("Spooler", "Print Spooler"), Listed("wuauserv", "Windows Update"),
                           {"close", kRunFirst, "box", kRunSecond, "box"}}),
                     {kInformation, kFinalNone}},
        LauncherCase{"FoundOnSecondReading", true,
                     {CutShort({kSpooler}), Complete({kSpooler, kOurs})}, {0, 0},
                     Join({{"open", "enumerate"}, Listed("Spooler", "Print Spooler"), {"enumerate"},
                           Listed("Spooler", "Print Spooler"),
                           Listed(kOurs.serviceName, kOurs.displayName),
                           {"box", kRunFirst, "box", kRunSecond, "box"}}),
                     {kWarning, kInformation, kFinalFound}},
        // Any other failure ends the lookup after what came back was looked at.
        LauncherCase{"ListFailsOtherwise", true, {ServiceList{{kSpooler}, false, 5}}, {0, 0},
                     Join({{"open", "enumerate"}, Listed("Spooler", "Print Spooler"),
                           {"close", kRunFirst, "box", kRunSecond, "box"}}),
                     {kInformation, kFinalNone}},
        LauncherCase{"FoundInListThatFailed", true, {ServiceList{{kOurs}, false, 5}}, {0, 0},
                     Join({{"open", "enumerate"}, Listed(kOurs.serviceName, kOurs.displayName),
                           {"box", kRunFirst, "box", kRunSecond, "box"}}),
                     {kWarning, kInformation, kFinalFound}},
        // 1602: the person cancelled the installer.
        LauncherCase{"FirstPackageCancelled", true, {Complete({kSpooler})}, {1602},
                     Join({{"open", "enumerate"}, Listed("Spooler", "Print Spooler"),
                           {"close", kRunFirst}}),
                     {}},
        LauncherCase{"FirstPackageNotStarted", true, {Complete({})}, {std::nullopt},
                     {"open", "enumerate", "close", kRunFirst}, {}},
        LauncherCase{"WarningThenFirstPackageFails", true, {Complete({kOurs})}, {1603},
                     Join({{"open", "enumerate"}, Listed(kOurs.serviceName, kOurs.displayName),
                           {"box", kRunFirst}}),
                     {kWarning}},
        // 3010: success that asks for a restart still counts as a failure.
        LauncherCase{"SecondPackageAsksForRestart", true, {Complete({})}, {0, 3010},
                     {"open", "enumerate", "close", kRunFirst, "box", kRunSecond}, {kInformation}},
        LauncherCase{"SecondPackageNotStarted", true, {Complete({kOurs})}, {0, std::nullopt},
                     Join({{"open", "enumerate"}, Listed(kOurs.serviceName, kOurs.displayName),
                           {"box", kRunFirst, "box", kRunSecond}}),
                     {kWarning, kInformation}}),
    [](const ::testing::TestParamInfo<LauncherCase>& info) { return std::string(info.param.name); });

// launcher is the file name the fake reports, separator selects the path style, and exit is the
// one queued installer result.
struct PackageCase {
  const char* name;
  std::string launcher;
  char separator;
  std::optional<std::uint32_t> exit;
  bool expectedResult;
  std::string expectedRun;  // empty: the installer must not be started
};

std::ostream& operator<<(std::ostream& out, const PackageCase& c) { return out << c.name; }

// A fake whose separator can be chosen, to place packages as on either system.
class SeparatorFake : public FakeLauncherPlatform {
 public:
  // Backslash by default, so cases that don't set it build Windows-style paths.
  char separator = '\\';
  char pathSeparator() const override { return separator; }
};

class PackageRun : public ::testing::TestWithParam<PackageCase> {};

TEST_P(PackageRun, PlacesThePackageAndJudgesTheExitCode) {
  const PackageCase& c = GetParam();
  SeparatorFake platform;
  platform.separator = c.separator;
  platform.launcherFileName = c.launcher;
  platform.installerExits.push_back(c.exit);

  // Only exit 0 gives true. The value 256 must also fail, which shows the code is not cut to a
  // byte, where 256 would become 0.
  EXPECT_EQ(RunInstallerPackage(platform, Texts::kFirstPackage), c.expectedResult);
  // When the path or the parameters don't fit, RunInstallerPackage returns false without calling
  // runAndWait, so nothing is recorded. The package path is the launcher's directory up to its
  // last separator plus the package text with its backslash turned into that separator. For
  // example, "/opt/roza/setup" gives "/opt/roza/msi/setup1.msi". An empty launcher name leaves
  // "msi\setup1.msi" as it is.
  if (c.expectedRun.empty()) {
    EXPECT_TRUE(platform.calls.empty());
  } else {
    EXPECT_EQ(platform.calls, Calls{c.expectedRun});
  }
}

// The lengths add up as follows: 3 for "C:\", the run of d's, 1 for the separator and 14 for the
// package name. The parameters add 5 (/I, a blank and two quotes). So 1010 d's give a
// 1028-character path, and 1002 d's give a 1020-character path with 1025-character parameters.
// Each exceeds 1023.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageRun,
    ::testing::Values(
        PackageCase{"StartedFromSetupFolder", "C:\\Setup\\setup.exe", '\\', 0, true,
                    "run msiexec /I \"C:\\Setup\\msi\\setup1.msi\""},
        PackageCase{"DirectoryWithBlanks", "D:\\My Files\\Roza ruz\\setup.exe", '\\', 0, true,
                    "run msiexec /I \"D:\\My Files\\Roza ruz\\msi\\setup1.msi\""},
        PackageCase{"LinuxSeparator", "/opt/roza/setup", '/', 0, true,
                    "run msiexec /I \"/opt/roza/msi/setup1.msi\""},
        PackageCase{"UnknownLauncherName", "", '\\', 0, true, "run msiexec /I \"msi\\setup1.msi\""},
        PackageCase{"Failed", "C:\\Setup\\setup.exe", '\\', 1603, false,
                    "run msiexec /I \"C:\\Setup\\msi\\setup1.msi\""},
        PackageCase{"ExitCodeAboveByteRange", "C:\\Setup\\setup.exe", '\\', 256, false,
                    "run msiexec /I \"C:\\Setup\\msi\\setup1.msi\""},
        PackageCase{"NotStarted", "C:\\Setup\\setup.exe", '\\', std::nullopt, false,
                    "run msiexec /I \"C:\\Setup\\msi\\setup1.msi\""},
        // A path of 1028 characters does not fit its buffer: not started, like a failed start.
        PackageCase{"PathTooLong", "C:\\" + std::string(1010, 'd') + "\\setup.exe", '\\', 0,
                    false, ""},
        // The path (1020 characters) fits but the parameters around it (1025) would not.
        PackageCase{"ParametersTooLong", "C:\\" + std::string(1002, 'd') + "\\setup.exe", '\\',
                    0, false, ""}),
    [](const ::testing::TestParamInfo<PackageCase>& info) { return std::string(info.param.name); });

// The longest paths that still fit: the path alone up to 1023 characters, the parameters too.
TEST(PackageRunLimits, LongestPathThatFitsIsStarted) {
  // Default separator and launcher settings, with only the file name made long.
  FakeLauncherPlatform platform;
  // A path of 1018 characters; the parameters add five more.
  platform.launcherFileName = "C:\\" + std::string(1000, 'd') + "\\setup.exe";
  platform.installerExits.push_back(0);
  EXPECT_TRUE(RunInstallerPackage(platform, Texts::kSecondPackage));
  ASSERT_EQ(platform.calls.size(), 1u);
  // 3 + 1000 + 1 + 14 = 1018, plus 5 = 1023. The length check shows the parameters reached the run
  // call whole.
  EXPECT_EQ(platform.calls[0].size(), std::string("run msiexec ").size() + 1023);
}

}  // namespace
}  // namespace Torvik::Setup
