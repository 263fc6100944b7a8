/*
 * Answers the Win32 functions that the launcher's Windows layer calls. Each free function finds
 * the one live recorder through a global pointer that the constructor sets, appends one line
 * describing the call and its arguments to calls, and answers from the prepared fields. Handles
 * are fixed pointer values that describe maps back to names. Heap blocks are real malloc blocks
 * kept in blocks, so describe can recognise them and the destructor can free them. Failures set
 * lastError for GetLastError to return, and a recorder must exist before the first call and
 * outlive the last.
 */
#include "Win32Recorder.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// The digits are lowercase and unpadded, so 0xF003F prints as "0xf003f". Sixteen bytes hold any
// 32-bit value: "0x", eight digits and the terminator.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace

namespace Torvik::Setup::Testing {

namespace {

// Set by the constructor and cleared by the destructor; every free function below reaches the
// recorder only through it.
Win32Recorder* gCurrent = nullptr;

}  // namespace

std::size_t Win32Recorder::BytesOf(const Service& service) {
  // For Spooler ("Spooler", "Print Spooler") with 48-byte entries on a 64-bit build, this is 48 +
  // 8 + 14 = 70.
  return sizeof(ENUM_SERVICE_STATUSA) + service.name.size() + 1 + service.displayName.size() + 1;
}

Win32Recorder::Win32Recorder() {
  // A second recorder throws instead of taking over, because the free functions can only report to
  // one.
  if (gCurrent != nullptr) throw std::logic_error("one Win32Recorder at a time");
  gCurrent = this;
}

Win32Recorder::~Win32Recorder() {
  // HeapFree only counts a block as freed, so every block ever handed out is still listed here and
  // is released now.
  for (void* block : blocks) std::free(block);
  gCurrent = nullptr;
}

Win32Recorder& Win32Recorder::current() {
  if (gCurrent == nullptr) throw std::logic_error("a Win32 call without a Win32Recorder");
  return *gCurrent;
}

// These values are only compared by identity, in describe and in the handle checks below.
HINSTANCE Win32Recorder::instance() { return reinterpret_cast<HINSTANCE>(0x140000000); }
SC_HANDLE Win32Recorder::manager() { return reinterpret_cast<SC_HANDLE>(0x5c0); }
HANDLE Win32Recorder::heap() { return reinterpret_cast<HANDLE>(0x4e0000); }
HANDLE Win32Recorder::process() { return reinterpret_cast<HANDLE>(0x9c4); }

// Pointers are named by identity, so a record does not depend on addresses. Any pointer the
// recorder did not hand out shows as "&", such as a caller's out-parameter.
std::string Win32Recorder::describe(const void* pointer) const {
  if (pointer == nullptr) return "null";
  if (pointer == instance()) return "instance";
  if (pointer == manager()) return "manager";
  if (pointer == heap()) return "heap";
  if (pointer == process()) return "process";
  if (std::find(blocks.begin(), blocks.end(), pointer) != blocks.end()) return "block";
  return "&";  // the caller's own memory
}

std::string Win32Recorder::describeText(const char* text) const {
  if (text == nullptr) return "null";
  // The lookup is by content, so a long message whose text is a key shows as its short name.
  const auto named = textNames.find(text);
  if (named != textNames.end()) return named->second;
  std::string shown;
  for (const char* c = text; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += *c;
    }
  }
  return shown;
}

}  // namespace Torvik::Setup::Testing

using Torvik::Setup::Testing::Win32Recorder;

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD desiredAccess) {
  Win32Recorder& r = Win32Recorder::current();
  // The call is recorded before any check, so failed calls appear in the record too.
  r.calls.push_back("OpenSCManagerA(" + r.describeText(machineName) + ", " +
                    r.describeText(databaseName) + ", " + Hex(desiredAccess) + ")");
  if (!r.managerOpens) {
    r.lastError = 5;  // ERROR_ACCESS_DENIED
    return nullptr;
  }
  return Win32Recorder::manager();
}

// Fills as many entries as the buffer holds, entries first and their texts after them, and tells
// the bytes that the entries not returned would need, as the service manager does.
BOOL EnumServicesStatusA(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                         LPENUM_SERVICE_STATUSA services, DWORD bufferSize, LPDWORD bytesNeeded,
                         LPDWORD servicesReturned, LPDWORD resumeHandle) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("EnumServicesStatusA(" + r.describe(manager) + ", " + Hex(serviceType) + ", " +
                    std::to_string(serviceState) + ", " + r.describe(services) + ", " +
                    std::to_string(bufferSize) + ", " + r.describe(bytesNeeded) + ", " +
                    r.describe(servicesReturned) + ", " + r.describe(resumeHandle) + ")");
  if (manager != Win32Recorder::manager()) {
    r.lastError = 6;  // ERROR_INVALID_HANDLE
    return FALSE;
  }
  // The n-th call reads servicesByCall[n], and the index is clamped to the last list. With two
  // lists, the third and later calls see the second. servicesByCall must not be empty.
  const std::size_t pass =
      std::min<std::size_t>(static_cast<std::size_t>(r.enumerateCalls++), r.servicesByCall.size() - 1);
  const std::vector<Win32Recorder::Service>& installed = r.servicesByCall[pass];

  std::size_t fit = 0;
  std::size_t used = 0;
  // Entries are taken in order while they fit. A sizing call with a buffer of 0 fits none, so
  // bytesNeeded receives the whole list's size.
  while (fit < installed.size() && used + Win32Recorder::BytesOf(installed[fit]) <= bufferSize) {
    used += Win32Recorder::BytesOf(installed[fit]);
    ++fit;
  }
  // The texts start after the last entry that fits, so entries and texts share the caller's one
  // buffer.
  char* text = reinterpret_cast<char*>(services) + fit * sizeof(ENUM_SERVICE_STATUSA);
  for (std::size_t i = 0; i < fit; ++i) {
    ENUM_SERVICE_STATUSA& entry = services[i];
    entry = ENUM_SERVICE_STATUSA{};
    entry.lpServiceName = std::strcpy(text, installed[i].name.c_str());
    text += installed[i].name.size() + 1;
    entry.lpDisplayName = std::strcpy(text, installed[i].displayName.c_str());
    text += installed[i].displayName.size() + 1;
    entry.ServiceStatus.dwServiceType = 0x10;
    entry.ServiceStatus.dwCurrentState = 4;
  }
  std::size_t remaining = 0;
  // Only the entries left out are counted, so a complete fill reports 0 needed. A buffer sized for
  // Spooler alone, against a list of Spooler and Update, returns 1 entry, reports BytesOf(Update)
  // and fails with ERROR_MORE_DATA.
  for (std::size_t i = fit; i < installed.size(); ++i) remaining += Win32Recorder::BytesOf(installed[i]);
  *servicesReturned = static_cast<DWORD>(fit);
  *bytesNeeded = static_cast<DWORD>(remaining);
  if (fit < installed.size()) {
    r.lastError = ERROR_MORE_DATA;
    return FALSE;
  }
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("CloseServiceHandle(" + r.describe(handle) + ")");
  // Succeeds only for the manager handle and changes no state.
  return handle == Win32Recorder::manager();
}

HANDLE GetProcessHeap() {
  Win32Recorder::current().calls.push_back("GetProcessHeap()");
  return Win32Recorder::heap();
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("HeapAlloc(" + r.describe(heap) + ", " + Hex(flags) + ", " +
                    std::to_string(bytes) + ")");
  // A request for zero bytes still gets a distinct non-null block, which describe then names
  // "block". The memset below writes nothing in that case.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  // On failure nothing is recorded in blocks and lastError is left unchanged.
  if (block == nullptr) return nullptr;
  // Memory the caller did not ask to be zeroed is not, so that relying on it shows.
  std::memset(block, (flags & HEAP_ZERO_MEMORY) != 0 ? 0 : 0xab, bytes);
  r.blocks.push_back(block);
  ++r.liveBlocks;
  return block;
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("HeapFree(" + r.describe(heap) + ", " + Hex(flags) + ", " + r.describe(memory) +
                    ")");
  // Any block handed out is accepted, and liveBlocks drops. The memory stays allocated until the
  // destructor, so later allocations in the same run get other addresses.
  if (std::find(r.blocks.begin(), r.blocks.end(), memory) == r.blocks.end()) return FALSE;
  --r.liveBlocks;
  return TRUE;
}

DWORD GetLastError() {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("GetLastError()");
  return r.lastError;
}

void OutputDebugStringA(LPCSTR text) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("OutputDebugStringA(" + r.describeText(text) + ")");
}

int lstrcmpA(LPCSTR left, LPCSTR right) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("lstrcmpA(" + r.describeText(left) + ", " + r.describeText(right) + ")");
  // The sign of the result follows byte order.
  return std::strcmp(left, right);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("MessageBoxA(" + r.describe(owner) + ", " + r.describeText(text) + ", " +
                    r.describeText(caption) + ", " + Hex(type) + ")");
  return 1;  // IDOK
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("GetModuleFileNameA(" + r.describe(module) + ", " + r.describe(fileName) + ", " +
                    std::to_string(size) + ")");
  if (size == 0) return 0;
  // A size of 5 copies "C:\S", writes the terminator after it and returns 4. A size of 0 writes
  // nothing.
  const std::size_t length = std::min<std::size_t>(r.moduleFileName.size(), size - 1);
  std::memcpy(fileName, r.moduleFileName.data(), length);
  fileName[length] = '\0';
  return static_cast<DWORD>(length);
}

LPSTR PathFindFileNameA(LPCSTR path) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("PathFindFileNameA(" + r.describeText(path) + ")");
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    // A separator counts only when something follows it. "C:\Setup\setup.exe" gives "setup.exe",
    // and "C:\dir\" gives "dir\".
    if ((*c == '\\' || *c == '/' || *c == ':') && c[1] != '\0') name = c + 1;
  }
  return const_cast<LPSTR>(name);
}

// Writes at most 1024 characters with their terminator, as the system's function does.
int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  Win32Recorder& r = Win32Recorder::current();
  va_list arguments;
  va_start(arguments, format);
  // With 1025 bytes, at most 1024 characters and the terminator are written, while the length
  // returned is the untruncated one. A 2000-character result therefore returns 1024 below.
  const int length = std::vsnprintf(buffer, 1025, format, arguments);
  va_end(arguments);
  // The call is recorded after formatting, so the line shows the formatted result.
  r.calls.push_back("wsprintfA(" + r.describe(buffer) + ", " + r.describeText(format) + ") -> " +
                    r.describeText(buffer));
  return std::min(length, 1024);
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back(
      "ShellExecuteExA(cbSize " + std::to_string(info->cbSize) + ", fMask " + Hex(info->fMask) +
      ", hwnd " + r.describe(info->hwnd) + ", lpVerb " + r.describeText(info->lpVerb) + ", lpFile " +
      r.describeText(info->lpFile) + ", lpParameters " + r.describeText(info->lpParameters) +
      ", lpDirectory " + r.describeText(info->lpDirectory) + ", nShow " + std::to_string(info->nShow) +
      ", hInstApp " + r.describe(info->hInstApp) + ", lpIDList " + r.describe(info->lpIDList) +
      ", lpClass " + r.describeText(info->lpClass) + ", hkeyClass " + r.describe(info->hkeyClass) +
      ", dwHotKey " + std::to_string(info->dwHotKey) + ", hIcon " + r.describe(info->hIcon) +
      ", hProcess " + r.describe(info->hProcess) + ")");
  // Each call consumes one prepared answer. An empty optional, or no answer left, makes the start
  // fail.
  if (r.installerExits.empty() || !r.installerExits.front()) {
    if (!r.installerExits.empty()) r.installerExits.pop_front();
    r.lastError = 2;  // ERROR_FILE_NOT_FOUND
    return FALSE;
  }
  // The exit code is kept until CloseHandle on the process handle clears it.
  r.exitCode = *r.installerExits.front();
  r.installerExits.pop_front();
  info->hProcess = Win32Recorder::process();
  info->hInstApp = reinterpret_cast<HINSTANCE>(33);  // above 32: started
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("WaitForSingleObject(" + r.describe(handle) + ", " + Hex(milliseconds) + ")");
  // Returns at once, whatever the timeout.
  return 0;  // WAIT_OBJECT_0
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("GetExitCodeProcess(" + r.describe(process) + ", " + r.describe(exitCode) + ")");
  // Fails for any handle other than process(), and after CloseHandle has cleared the code.
  if (process != Win32Recorder::process() || !r.exitCode) return FALSE;
  *exitCode = *r.exitCode;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  Win32Recorder& r = Win32Recorder::current();
  r.calls.push_back("CloseHandle(" + r.describe(handle) + ")");
  if (handle != Win32Recorder::process()) return FALSE;
  r.exitCode.reset();
  return TRUE;
}
