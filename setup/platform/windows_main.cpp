// The launcher as a Windows GUI program. It has no window of its own and reads no command line.
#include <windows.h>

#include "WindowsLauncherPlatform.h"
#include "setup/Launcher.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  try {
    Torvik::Setup::WindowsLauncherPlatform platform(instance);
    return Torvik::Setup::RunLauncher(platform);
  } catch (...) {
    // The exit code is 0 whatever happened; the boxes alone tell the outcome.
    return 0;
  }
}
