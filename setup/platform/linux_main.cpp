// The launcher as a Linux program. It reads no command line.
#include "LinuxLauncherPlatform.h"
#include "setup/Launcher.h"

int main() {
  try {
    Torvik::Setup::LinuxLauncherPlatform platform(
        Torvik::Setup::LinuxLauncherPlatform::settingsFromEnvironment());
    return Torvik::Setup::RunLauncher(platform);
  } catch (...) {
    // The exit code is 0 whatever happened; the boxes alone tell the outcome.
    return 0;
  }
}
