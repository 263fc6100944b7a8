/*
 * Serves the launcher's platform calls with Win32. The service control manager handle that
 * openServiceManager opens is shared by enumerateServices and closeServiceManager, and the
 * destructor releases it if it is still open. The installer runs through ShellExecuteExA and is
 * waited for, and texts stay in the ANSI code page throughout.
 */
#include "WindowsLauncherPlatform.h"

#include <shellapi.h>
#include <shlwapi.h>

namespace Torvik::Setup {

namespace {

// The values are written out because the program's behaviour is these numbers; the asserts keep
// them equal to the system's names in the real headers and in the stand-ins the Linux tests use.
constexpr DWORD kAllAccess = 0xF003F;      // SC_MANAGER_ALL_ACCESS
constexpr DWORD kWin32Services = 0x30;     // own-process and shared-process services
constexpr DWORD kEveryState = 3;           // active and inactive
constexpr ULONG kStartMask = 0x140;        // SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC
constexpr DWORD kBufferSize = 1024;

static_assert(kAllAccess == SC_MANAGER_ALL_ACCESS);
static_assert(kWin32Services == SERVICE_WIN32);
static_assert(kEveryState == SERVICE_STATE_ALL);
static_assert(kStartMask == (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC));
static_assert(HEAP_ZERO_MEMORY == 0x8 && INFINITE == 0xFFFFFFFF && SW_SHOWNORMAL == 1);
static_assert(kBoxWarning == (MB_OK | MB_ICONWARNING) && kBoxInformation == (MB_OK | MB_ICONINFORMATION));
static_assert(kErrorMoreData == ERROR_MORE_DATA);
static_assert(sizeof(SHELLEXECUTEINFOA) == 112, "the 64-bit layout of SHELLEXECUTEINFOA");

}  // namespace

WindowsLauncherPlatform::WindowsLauncherPlatform(HINSTANCE instance) : instance_(instance) {}

WindowsLauncherPlatform::~WindowsLauncherPlatform() {
  if (manager_ != nullptr) CloseServiceHandle(manager_);
}

bool WindowsLauncherPlatform::openServiceManager() {
  manager_ = OpenSCManagerA(nullptr, nullptr, kAllAccess);
  return manager_ != nullptr;
}

ServiceList WindowsLauncherPlatform::enumerateServices() {
  ServiceList list;
  DWORD needed = 0;
  DWORD returned = 0;
  // This first call passes no buffer and only asks for the size needed in `needed`; its failure is
  // expected.
  EnumServicesStatusA(manager_, kWin32Services, kEveryState, nullptr, 0, &needed, &returned, nullptr);
  HANDLE heap = GetProcessHeap();
  auto* services = static_cast<ENUM_SERVICE_STATUSA*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, needed));
  if (services == nullptr) {
    list.succeeded = false;
    list.error = ERROR_NOT_ENOUGH_MEMORY;
    return list;
  }
  // If the list outgrew `needed` between the two calls, this call fails with ERROR_MORE_DATA; the
  // entries read so far are still kept and the launcher reads again.
  returned = 0;
  list.succeeded = EnumServicesStatusA(manager_, kWin32Services, kEveryState, services, needed,
                                       &needed, &returned, nullptr) != FALSE;
  if (!list.succeeded) list.error = GetLastError();
  for (DWORD i = 0; i < returned; ++i) {
    const ENUM_SERVICE_STATUSA& service = services[i];
    list.entries.push_back({service.lpServiceName ? service.lpServiceName : "",
                            service.lpDisplayName ? service.lpDisplayName : ""});
  }
  HeapFree(heap, 0, services);
  return list;
}

void WindowsLauncherPlatform::closeServiceManager() {
  CloseServiceHandle(manager_);
  // Cleared so the destructor does not close the handle a second time.
  manager_ = nullptr;
}

void WindowsLauncherPlatform::debugOutput(const char* text) { OutputDebugStringA(text); }

void WindowsLauncherPlatform::messageBox(const char* text, const char* caption, unsigned flags) {
  MessageBoxA(nullptr, text, caption, flags);
}

std::string WindowsLauncherPlatform::moduleFileName() {
  char path[kBufferSize] = {};
  GetModuleFileNameA(instance_, path, kBufferSize);
  // A name that fills the buffer is cut short and still ends in a terminator.
  path[kBufferSize - 1] = '\0';
  return path;
}

char WindowsLauncherPlatform::pathSeparator() const { return '\\'; }

std::optional<std::uint32_t> WindowsLauncherPlatform::runAndWait(const char* file,
                                                                 const char* parameters) {
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS asks for the process handle to wait on; NOASYNC keeps the call from returning
  // before the shell has finished starting the program.
  info.fMask = kStartMask;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExA(&info) && info.hProcess != nullptr) {
    WaitForSingleObject(info.hProcess, INFINITE);
  }
  // info was zeroed, so a failed start, or one that made no process, leaves hProcess null.
  if (info.hProcess == nullptr) return std::nullopt;
  // An exit code that cannot be read counts as a run that did not succeed.
  DWORD exitCode = STILL_ACTIVE;
  // If the code cannot be read, STILL_ACTIVE (259) stays in exitCode, and since it is nonzero it
  // fails the caller's check for 0.
  GetExitCodeProcess(info.hProcess, &exitCode);
  CloseHandle(info.hProcess);
  return static_cast<std::uint32_t>(exitCode);
}

int WindowsLauncherPlatform::compareText(const char* left, const char* right) {
  // A locale-aware comparison; the launcher only tests the result for zero.
  return lstrcmpA(left, right);
}

std::size_t WindowsLauncherPlatform::fileNameOffset(const std::string& path) {
  const char* start = path.c_str();
  // The offset just past the directory part: "C:\Setup\setup.exe" gives 9, so resizing to it keeps
  // "C:\Setup\".
  return static_cast<std::size_t>(PathFindFileNameA(start) - start);
}

std::string WindowsLauncherPlatform::formatText(const char* format, const char* argument) {
  char text[kBufferSize] = {};
  // wsprintfA writes at most 1024 bytes; the launcher checks the formatted length against that
  // before calling.
  wsprintfA(text, format, argument);
  return text;
}

}  // namespace Torvik::Setup
