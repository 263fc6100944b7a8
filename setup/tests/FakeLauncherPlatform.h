// A launcher platform that plays back prepared answers and records every call in order, for the
// tests of the launcher's logic. Uses the portable text helpers and a Windows-like '\' separator.
#pragma once

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "setup/LauncherPlatform.h"

namespace Torvik::Setup::Testing {

class FakeLauncherPlatform : public LauncherPlatform {
 public:
  struct Box {
    std::string text;
    std::string caption;
    unsigned flags;

    friend bool operator==(const Box& a, const Box& b) {
      return a.text == b.text && a.caption == b.caption && a.flags == b.flags;
    }
    friend std::ostream& operator<<(std::ostream& out, const Box& box) {
      return out << "{caption \"" << box.caption << "\", flags " << box.flags << ", "
                 << box.text.size() << " bytes}";
    }
  };

  // Prepared answers.
  bool managerOpens = true;
  std::deque<ServiceList> passes;  // one per enumerateServices(), in order
  std::string launcherFileName = "C:\\Setup\\setup.exe";
  std::deque<std::optional<std::uint32_t>> installerExits;  // one per runAndWait(), in order

  // What the launcher did: "open", "enumerate", "close", "debug <text>", "box",
  // "run <file> <parameters>". Box contents are kept apart, byte for byte.
  std::vector<std::string> calls;
  std::vector<Box> boxes;
  bool managerOpen = false;

  bool openServiceManager() override {
    calls.push_back("open");
    managerOpen = managerOpens;
    return managerOpens;
  }
  ServiceList enumerateServices() override {
    calls.push_back("enumerate");
    if (!managerOpen || passes.empty()) return ServiceList{{}, false, 6};  // a bad handle
    ServiceList list = passes.front();
    passes.pop_front();
    return list;
  }
  void closeServiceManager() override {
    calls.push_back(managerOpen ? "close" : "close without open manager");
    managerOpen = false;
  }
  void debugOutput(const char* text) override { calls.push_back(std::string("debug ") + text); }
  void messageBox(const char* text, const char* caption, unsigned flags) override {
    calls.push_back("box");
    boxes.push_back({text, caption, flags});
  }
  std::string moduleFileName() override { return launcherFileName; }
  char pathSeparator() const override { return '\\'; }
  std::optional<std::uint32_t> runAndWait(const char* file, const char* parameters) override {
    calls.push_back(std::string("run ") + file + " " + parameters);
    if (installerExits.empty()) return std::nullopt;
    std::optional<std::uint32_t> exit = installerExits.front();
    installerExits.pop_front();
    return exit;
  }
};

}  // namespace Torvik::Setup::Testing
