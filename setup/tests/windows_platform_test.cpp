// The Windows layer of setup.exe, compiled here against stand-in Win32 headers (tests/win32/) whose
// functions record their arguments: the whole launcher runs on it as on Windows, and each test
// reads back the exact Win32 calls, with every constant and argument setup.exe passes.
#include "WindowsLauncherPlatform.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "setup/Launcher.h"
#include "setup/LauncherTexts.h"
#include "win32/Win32Recorder.h"

namespace Torvik::Setup {
namespace {

using Testing::Win32Recorder;
using Service = Win32Recorder::Service;
using Calls = std::vector<std::string>;

const Service kSpooler{"Spooler", "Print Spooler"};
const Service kOurs{"quarn_qyx_srv", "hovanta's Roza ruz ideriraroro service (qyx)"};
const Service kUpdate{"wuauserv", "Windows Update"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string Bytes(std::initializer_list<Service> services) {
  std::size_t bytes = 0;
  for (const Service& service : services) bytes += Win32Recorder::BytesOf(service);
  return std::to_string(bytes);
}

const std::string kSizing = "EnumServicesStatusA(manager, 0x30, 3, null, 0, &, &, null)";

// One pass over the services: sizing, a zero-filled block of that size, filling, and the block
// returned to the heap.
Calls Pass(const std::string& bytes) {
  return {kSizing, "GetProcessHeap()", "HeapAlloc(heap, 0x8, " + bytes + ")",
          "EnumServicesStatusA(manager, 0x30, 3, block, " + bytes + ", &, &, null)"};
}

// The debugger output for one service, one call per piece, and the comparison with the name.
Calls Listed(const Service& service) {
  return {"OutputDebugStringA(lpServiceName:)", "OutputDebugStringA(" + service.name + ")",
          "OutputDebugStringA(\\n)", "OutputDebugStringA(lpDisplayName:)",
          "OutputDebugStringA(" + service.displayName + ")", "OutputDebugStringA(\\n)",
          "lstrcmpA(" + service.name + ", quarn_qyx_srv)"};
}

// One package through the Windows Installer from C:\Setup, up to the start request.
Calls Start(const std::string& package) {
  const std::string parameters = "/I \"C:\\Setup\\msi\\" + package + "\"";
  return {"GetModuleFileNameA(instance, &, 1024)", "PathFindFileNameA(C:\\Setup\\setup.exe)",
          "wsprintfA(&, /I \"%s\") -> " + parameters,
          "ShellExecuteExA(cbSize 112, fMask 0x140, hwnd null, lpVerb null, lpFile msiexec, "
          "lpParameters " + parameters + ", lpDirectory null, nShow 1, hInstApp null, "
          "lpIDList null, lpClass null, hkeyClass null, dwHotKey 0, hIcon null, hProcess null)"};
}

// A package whose installer started: the wait without a time limit, its exit code, the handle.
Calls Run(const std::string& package) {
  return Join({Start(package),
               {"WaitForSingleObject(process, 0xffffffff)", "GetExitCodeProcess(process, &)",
                "CloseHandle(process)"}});
}

std::string Box(const std::string& text, const std::string& caption, const std::string& flags) {
  return "MessageBoxA(null, " + text + ", " + caption + ", " + flags + ")";
}

const std::string kCaption = "hovanta's Roza ruz ideriraroro";

struct WindowsCase {
  const char* name;
  bool managerOpens;
  std::vector<std::vector<Service>> servicesByCall;
  std::vector<std::optional<DWORD>> installerExits;
  Calls expected;
};

std::ostream& operator<<(std::ostream& out, const WindowsCase& c) { return out << c.name; }

class WindowsLayer : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsLayer, MakesExactlyTheseWin32Calls) {
  const WindowsCase& c = GetParam();
  Win32Recorder win32;
  win32.managerOpens = c.managerOpens;
  win32.servicesByCall = c.servicesByCall;
  win32.installerExits.assign(c.installerExits.begin(), c.installerExits.end());
  win32.textNames = {{Texts::kWarningServiceFound, "warning"},
                     {Texts::kInformationAfterFirstPackage, "information"},
                     {Texts::kFinalServiceFound, "final after found service"},
                     {Texts::kFinalNoService, "final"}};
  {
    WindowsLauncherPlatform platform(Win32Recorder::instance());
    EXPECT_EQ(RunLauncher(platform), 0);
  }
  EXPECT_EQ(win32.calls, c.expected);
  EXPECT_EQ(win32.liveBlocks, 0) << "every pass returns its block to the heap";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WindowsLayer,
    ::testing::Values(
        WindowsCase{"UpdateOverInstalledService",
                    true,
                    {{kSpooler, kOurs, kUpdate}},
                    {0, 0},
                    Join({{"OpenSCManagerA(null, null, 0xf003f)"},
                          Pass(Bytes({kSpooler, kOurs, kUpdate})),
                          {"HeapFree(heap, 0x0, block)"},
                          Listed(kSpooler),
                          Listed(kOurs),
                          {Box("warning", kCaption, "0x30")},
                          Run("setup1.msi"),
                          {Box("information", kCaption, "0x40")},
                          Run("setup2.msi"),
                          {Box("final after found service", "hovanta's Sync for smartphone", "0x40"),
                           // The lookup ended at the service; the manager is closed at the end.
                           "CloseServiceHandle(manager)"}})},
        // The list grew between sizing and filling: the pass is cut short and read again from
        // its beginning.
        WindowsCase{"ListGrewWhileRead",
                    true,
                    {{kSpooler}, {kSpooler, kUpdate}},
                    {0, 0},
                    Join({{"OpenSCManagerA(null, null, 0xf003f)"},
                          Pass(Bytes({kSpooler})),
                          {"GetLastError()", "HeapFree(heap, 0x0, block)"},
                          Listed(kSpooler),
                          Pass(Bytes({kSpooler, kUpdate})),
                          {"HeapFree(heap, 0x0, block)"},
                          Listed(kSpooler),
                          Listed(kUpdate),
                          {"CloseServiceHandle(manager)"},
                          Run("setup1.msi"),
                          {Box("information", kCaption, "0x40")},
                          Run("setup2.msi"),
                          {Box("final", kCaption, "0x40")}})},
        WindowsCase{"NoManagerAndCancelledInstaller",
                    false,
                    {{}},
                    {1602},
                    Join({{"OpenSCManagerA(null, null, 0xf003f)"}, Run("setup1.msi")})},
        WindowsCase{"InstallerThatCannotStart",
                    true,
                    {{}},
                    {std::nullopt},
                    Join({{"OpenSCManagerA(null, null, 0xf003f)"},
                          Pass("0"),
                          {"HeapFree(heap, 0x0, block)", "CloseServiceHandle(manager)"},
                          Start("setup1.msi")})}),
    [](const ::testing::TestParamInfo<WindowsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Torvik::Setup
