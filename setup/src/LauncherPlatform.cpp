/*
 * Supplies portable defaults for the text helpers that platforms may override: byte-wise
 * comparison, a file-name offset by the platform's separator, and snprintf formatting.
 */
#include "setup/LauncherPlatform.h"

#include <cstdio>
#include <cstring>

namespace Torvik::Setup {

int LauncherPlatform::compareText(const char* left, const char* right) {
  return std::strcmp(left, right);
}

std::size_t LauncherPlatform::fileNameOffset(const std::string& path) {
  const std::size_t separator = path.rfind(pathSeparator());
  // No separator gives 0; with '/' as separator, "/opt/setup/run" gives 11.
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string LauncherPlatform::formatText(const char* format, const char* argument) {
  char buffer[1024];
  // Output longer than 1023 characters is cut off.
  std::snprintf(buffer, sizeof buffer, format, argument);
  return buffer;
}

}  // namespace Torvik::Setup
