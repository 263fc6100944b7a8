// The launcher on a platform that makes no Win32 call of its own, built with the same compiler and
// options as setup.exe. Whatever this program imports is what the compiler's runtime needs; the
// import check of setup.exe allows that and nothing else beyond the launcher's own Win32 calls.
#include <windows.h>

#include <cstring>

#include "setup/Launcher.h"
#include "setup/LauncherPlatform.h"

namespace {

// The command line stands in for every answer, so the compiler cannot fold the run away.
class SilentPlatform : public Torvik::Setup::LauncherPlatform {
 public:
  explicit SilentPlatform(const char* answer) : answer_(answer) {}

  bool openServiceManager() override { return *answer_ != '\0'; }
  Torvik::Setup::ServiceList enumerateServices() override {
    Torvik::Setup::ServiceList list;
    list.entries.push_back({answer_, answer_});
    list.succeeded = std::strlen(answer_) > 2;
    return list;
  }
  void closeServiceManager() override {}
  void debugOutput(const char* text) override { last_ = text; }
  void messageBox(const char* text, const char* caption, unsigned) override {
    last_ = std::string(text) + caption;
  }
  std::string moduleFileName() override { return std::string(answer_) + last_; }
  char pathSeparator() const override { return '\\'; }
  std::optional<std::uint32_t> runAndWait(const char* file, const char* parameters) override {
    if (std::strcmp(file, parameters) == 0) return std::nullopt;
    return static_cast<std::uint32_t>(std::strlen(answer_));
  }

 private:
  const char* answer_;
  std::string last_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  try {
    SilentPlatform platform(commandLine);
    return Torvik::Setup::RunLauncher(platform);
  } catch (...) {
    return 0;
  }
}
