// The installer launcher: looks for an installed service of a fixed name and warns about it, runs
// the product package and then the image-file package through the Windows Installer, and tells the
// person in message boxes what to do next. Not thread-safe; one run per process.
#pragma once

namespace Torvik::Setup {

class LauncherPlatform;

// The whole run. Always returns 0, the process exit code: the outcome is told only by the boxes.
int RunLauncher(LauncherPlatform& platform);

// Runs one package (a path relative to the launcher's directory, with '\' between its components)
// through the installer and waits for it. True only when the installer ended with exit code 0.
bool RunInstallerPackage(LauncherPlatform& platform, const char* package);

}  // namespace Torvik::Setup
