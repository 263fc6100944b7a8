#include "setup/Launcher.h"

#include <cstring>
#include <string>

#include "setup/LauncherPlatform.h"
#include "setup/LauncherTexts.h"

namespace Torvik::Setup {

namespace {

// The Windows build keeps the package path and the installer's parameters in buffers of this many
// characters; a path that would not fit is treated as an installer that could not be started.
constexpr std::size_t kTextBufferSize = 1024;

// True when a service of the looked-for name is installed, after warning about it. A manager that
// cannot be opened (no administrator rights, say) means no lookup and no warning.
bool LookForInstalledService(LauncherPlatform& platform) {
  if (!platform.openServiceManager()) return false;
  for (;;) {
    const ServiceList list = platform.enumerateServices();
    for (const ServiceEntry& entry : list.entries) {
      platform.debugOutput(Texts::kDebugServiceName);
      platform.debugOutput(entry.serviceName.c_str());
      platform.debugOutput(Texts::kDebugLineEnd);
      platform.debugOutput(Texts::kDebugDisplayName);
      platform.debugOutput(entry.displayName.c_str());
      platform.debugOutput(Texts::kDebugLineEnd);
      if (platform.compareText(entry.serviceName.c_str(), Texts::kServiceName) == 0) {
        platform.messageBox(Texts::kWarningServiceFound, Texts::kCaption, kBoxWarning);
        // The lookup ends here without closing the manager; the platform releases it at exit.
        return true;
      }
    }
    // A list that grew while it was being read is read again from its beginning.
    if (!list.succeeded && list.error == kErrorMoreData) continue;
    platform.closeServiceManager();
    return false;
  }
}

}  // namespace

bool RunInstallerPackage(LauncherPlatform& platform, const char* package) {
  std::string path = platform.moduleFileName();
  path.resize(platform.fileNameOffset(path));
  for (const char* c = package; *c != '\0'; ++c) path += *c == '\\' ? platform.pathSeparator() : *c;

  // The parameters are the format with its "%s" (two characters) replaced by the path.
  const std::size_t parametersLength = std::strlen(Texts::kInstallerParameters) - 2 + path.size();
  if (path.size() >= kTextBufferSize || parametersLength >= kTextBufferSize) return false;
  const std::string parameters = platform.formatText(Texts::kInstallerParameters, path.c_str());

  const std::optional<std::uint32_t> exitCode =
      platform.runAndWait(Texts::kInstallerProgram, parameters.c_str());
  return exitCode && *exitCode == 0;
}

int RunLauncher(LauncherPlatform& platform) {
  const bool found = LookForInstalledService(platform);

  // A cancelled or failed installer ends the launcher without another word: the installer has
  // already told the person why.
  if (!RunInstallerPackage(platform, Texts::kFirstPackage)) return 0;
  platform.messageBox(Texts::kInformationAfterFirstPackage, Texts::kCaption, kBoxInformation);
  if (!RunInstallerPackage(platform, Texts::kSecondPackage)) return 0;

  if (found) {
    platform.messageBox(Texts::kFinalServiceFound, Texts::kCaptionAfterFoundService, kBoxInformation);
  } else {
    platform.messageBox(Texts::kFinalNoService, Texts::kCaption, kBoxInformation);
  }
  return 0;
}

}  // namespace Torvik::Setup
