// The launcher's platform on Windows: the service control manager, the Windows Installer started
// through the shell, MessageBoxA and OutputDebugStringA, all with narrow (code page) texts.
// One thread only.
#pragma once

#include <windows.h>

#include "setup/LauncherPlatform.h"

namespace Torvik::Setup {

class WindowsLauncherPlatform : public LauncherPlatform {
 public:
  // `instance` is the launcher's own module; its file name places the packages.
  explicit WindowsLauncherPlatform(HINSTANCE instance);
  // Closes a service manager that the lookup left open.
  ~WindowsLauncherPlatform() override;

  bool openServiceManager() override;
  ServiceList enumerateServices() override;
  void closeServiceManager() override;
  void debugOutput(const char* text) override;
  void messageBox(const char* text, const char* caption, unsigned flags) override;
  std::string moduleFileName() override;
  char pathSeparator() const override;
  std::optional<std::uint32_t> runAndWait(const char* file, const char* parameters) override;
  int compareText(const char* left, const char* right) override;
  std::size_t fileNameOffset(const std::string& path) override;
  std::string formatText(const char* format, const char* argument) override;

 private:
  HINSTANCE instance_;
  SC_HANDLE manager_ = nullptr;
};

}  // namespace Torvik::Setup
