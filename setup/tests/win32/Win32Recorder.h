// Win32Recorder answers the Win32 calls of the launcher's Windows layer when that layer is compiled
// on Linux against the stand-in headers beside this file, and writes every call down with its
// arguments, so that a test sees exactly what setup.exe asks of Windows: which function, the
// access mask, the service type and state, the fields of the shell's start request, the timeout.
//
// One recorder at a time per process (the calls are free functions and find it through a global);
// it must outlive every call. Not thread-safe.
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Torvik::Setup::Testing {

class Win32Recorder {
 public:
  struct Service {
    std::string name;
    std::string displayName;
  };

  // REQUIRES: no other recorder exists.
  Win32Recorder();
  ~Win32Recorder();
  Win32Recorder(const Win32Recorder&) = delete;
  Win32Recorder& operator=(const Win32Recorder&) = delete;

  // Prepared answers.
  bool managerOpens = true;
  // The installed services as the n-th EnumServicesStatusA call sees them; the last list stays.
  std::vector<std::vector<Service>> servicesByCall = {{}};
  std::string moduleFileName = "C:\\Setup\\setup.exe";
  // One per ShellExecuteExA, in order: the installer's exit code, or nothing for a start that fails.
  std::deque<std::optional<DWORD>> installerExits;
  // Names shown in the record in place of these texts (message box texts, say).
  std::map<std::string, std::string> textNames;

  // The handles the recorder gives out and expects back.
  static HINSTANCE instance();
  static SC_HANDLE manager();
  static HANDLE heap();
  static HANDLE process();

  // Every call, in order, one line each, e.g. "OpenSCManagerA(null, null, 0xf003f)".
  std::vector<std::string> calls;
  // Heap blocks handed out and not yet freed.
  int liveBlocks = 0;

  // The bytes one service takes in the list: its entry and its two texts with their terminators.
  static std::size_t BytesOf(const Service& service);

  static Win32Recorder& current();

  // Used by the stand-in functions.
  std::string describe(const void* pointer) const;
  std::string describeText(const char* text) const;
  std::vector<void*> blocks;
  DWORD lastError = 0;
  int enumerateCalls = 0;
  std::optional<DWORD> exitCode;
};

}  // namespace Torvik::Setup::Testing
