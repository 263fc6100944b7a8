// LauncherPlatform is everything the installer launcher asks of the operating system: the list of
// installed services, the launcher's own file name, starting the installer and waiting for it,
// message boxes and debugger output. The launcher's logic (Launcher.h) is written once against it;
// each system supplies one implementation (Windows, Linux, and a recording fake for the tests).
//
// Texts handed to the platform are narrow strings in the launcher's code page (932); converting them
// for display is the implementation's business. An instance is used from one thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Torvik::Setup {

// One installed service: its key name and the name people see.
struct ServiceEntry {
  std::string serviceName;
  std::string displayName;
};

// One pass over the installed services. When the pass failed, `entries` still holds what it returned
// (a list cut short for want of room, for instance) and `error` the system's error code.
struct ServiceList {
  std::vector<ServiceEntry> entries;
  bool succeeded = true;
  std::uint32_t error = 0;
};

// The list grew between sizing and filling; the pass must start again. Same value on every platform.
constexpr std::uint32_t kErrorMoreData = 234;

// Message box styles, with the Win32 values: an OK button plus the icon.
constexpr unsigned kBoxWarning = 0x30;
constexpr unsigned kBoxInformation = 0x40;

class LauncherPlatform {
 public:
  LauncherPlatform() = default;
  virtual ~LauncherPlatform() = default;
  LauncherPlatform(const LauncherPlatform&) = delete;
  LauncherPlatform& operator=(const LauncherPlatform&) = delete;

  // Opens the local service manager with full access; false when it cannot be opened.
  virtual bool openServiceManager() = 0;
  // Sizes, fills and returns the list of services of every state, from its beginning.
  // REQUIRES: openServiceManager() returned true and closeServiceManager() has not been called since.
  virtual ServiceList enumerateServices() = 0;
  // REQUIRES: as for enumerateServices().
  virtual void closeServiceManager() = 0;

  // One piece of debugger output, shown only where a debugger or a developer asks for it.
  virtual void debugOutput(const char* text) = 0;
  // A modal box with an OK button; returns when the person has closed it.
  virtual void messageBox(const char* text, const char* caption, unsigned flags) = 0;

  // The launcher's own full file name; empty when the system cannot tell.
  virtual std::string moduleFileName() = 0;
  virtual char pathSeparator() const = 0;
  // Starts `file`, found through the search path, with the command-line text `parameters` and waits
  // for it without a time limit. Returns its exit code, or nothing when it could not be started.
  virtual std::optional<std::uint32_t> runAndWait(const char* file, const char* parameters) = 0;

  // Text helpers. The defaults are byte-wise; the Windows layer uses the system's own functions.
  // Case-sensitive comparison, <0, 0 or >0.
  virtual int compareText(const char* left, const char* right);
  // Offset of the file-name part of `path` (its length when the path ends in a separator).
  virtual std::size_t fileNameOffset(const std::string& path);
  // `format` with its one "%s" replaced by `argument`.
  // REQUIRES: the result is shorter than 1024 characters.
  virtual std::string formatText(const char* format, const char* argument);
};

}  // namespace Torvik::Setup
