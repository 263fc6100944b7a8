// The launcher's platform on Linux. The services are the systemd service units installed in the unit
// directories; the installer is a program "msiexec" found on PATH and given the Windows command line
// split into arguments; message boxes are printed in UTF-8 and, on a terminal, wait for Enter;
// debugger output goes to a stream only when one is configured. One thread only.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "setup/LauncherPlatform.h"

namespace Torvik::Setup {

class LinuxLauncherPlatform : public LauncherPlatform {
 public:
  struct Settings {
    // Searched in this order; a unit in an earlier directory hides one of the same name later on.
    std::vector<std::string> unitDirectories;
    // Where the boxes appear. Required.
    std::ostream* out = nullptr;
    // When set, each box waits for a line from it, like the OK button.
    std::istream* confirm = nullptr;
    // When set, receives the debugger output.
    std::ostream* debug = nullptr;
    // Overrides the launcher's own file name (for tests); empty means the running program.
    std::string moduleFileName;
  };

  // The settings of a real run: the system unit directories as `systemd-analyze unit-paths` gives
  // them (it reads SYSTEMD_UNIT_PATH), or without systemd SYSTEMD_UNIT_PATH read as systemd does
  // with SystemdDefaultUnitDirectories(); standard output; standard input when it is a terminal;
  // standard error when TORVIK_SETUP_DEBUG is set to anything but 0 or nothing.
  static Settings settingsFromEnvironment();

  // REQUIRES: settings.out is set and outlives this object (as do confirm and debug).
  explicit LinuxLauncherPlatform(Settings settings);

  bool openServiceManager() override;
  ServiceList enumerateServices() override;
  void closeServiceManager() override;
  void debugOutput(const char* text) override;
  void messageBox(const char* text, const char* caption, unsigned flags) override;
  std::string moduleFileName() override;
  char pathSeparator() const override;
  std::optional<std::uint32_t> runAndWait(const char* file, const char* parameters) override;

 private:
  Settings settings_;
};

// systemd's system unit directories in its order of precedence when SYSTEMD_UNIT_PATH is not set,
// as systemd 252 (Debian 12) has them: the control, transient and generator directories included.
std::vector<std::string> SystemdDefaultUnitDirectories();

// The unit directories SYSTEMD_UNIT_PATH names (`unitPath`; null when it is not set, which means
// `defaults`): colon-separated, empty entries skipped, and an empty last entry appends `defaults`.
std::vector<std::string> UnitDirectoriesFrom(const char* unitPath,
                                             const std::vector<std::string>& defaults);

// The directories `<program> unit-paths` prints, one a line; nothing when the program cannot be
// started or fails (systemd is not installed).
std::optional<std::vector<std::string>> SystemdUnitPaths(const char* program = "systemd-analyze");

// Splits a Windows command-line text into arguments the way Windows programs read their own:
// blanks separate, double quotes group and disappear, backslashes escape only a double quote.
std::vector<std::string> SplitWindowsCommandLine(const std::string& text);

}  // namespace Torvik::Setup
