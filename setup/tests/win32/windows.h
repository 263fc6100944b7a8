// A stand-in for the few Win32 declarations the launcher's Windows layer uses, so that the layer
// compiles on Linux against Win32Recorder (Win32Recorder.h), which answers its calls and writes
// down their arguments. Types have the sizes of 64-bit Windows; the values of the constants are
// the system's own, and the Windows layer asserts the ones it relies on against the real headers.
#pragma once

#include <cstdint>

#define WINAPI
#define FALSE 0
#define TRUE 1
#define INFINITE 0xFFFFFFFFu
#define HEAP_ZERO_MEMORY 0x00000008u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_MORE_DATA 234u
#define SW_SHOWNORMAL 1
#define STILL_ACTIVE 0x103u
#define SC_MANAGER_ALL_ACCESS 0xF003Fu
#define SERVICE_WIN32 0x30u
#define SERVICE_STATE_ALL 3u
#define MB_OK 0x0u
#define MB_ICONWARNING 0x30u
#define MB_ICONINFORMATION 0x40u

using BOOL = int;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;  // 32 bits on Windows whatever the pointer size
using UINT = unsigned int;
using SIZE_T = std::size_t;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPDWORD = DWORD*;
using HANDLE = void*;

struct HINSTANCE__;
struct HWND__;
struct HKEY__;
struct SC_HANDLE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HWND = HWND__*;
using HKEY = HKEY__*;
using SC_HANDLE = SC_HANDLE__*;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};

struct ENUM_SERVICE_STATUSA {
  LPSTR lpServiceName;
  LPSTR lpDisplayName;
  SERVICE_STATUS ServiceStatus;
};
using LPENUM_SERVICE_STATUSA = ENUM_SERVICE_STATUSA*;

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD desiredAccess);
BOOL EnumServicesStatusA(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                         LPENUM_SERVICE_STATUSA services, DWORD bufferSize, LPDWORD bytesNeeded,
                         LPDWORD servicesReturned, LPDWORD resumeHandle);
BOOL CloseServiceHandle(SC_HANDLE handle);
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
DWORD GetLastError();
void OutputDebugStringA(LPCSTR text);
int lstrcmpA(LPCSTR left, LPCSTR right);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL CloseHandle(HANDLE handle);
