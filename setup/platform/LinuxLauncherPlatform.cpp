/*
 * Serves the launcher's platform calls on Linux. Services are read from systemd unit files in the
 * configured directories, and an earlier directory hides units of the same name in later ones. The
 * installer is started with posix_spawnp and waited for. The unit directories come from
 * `systemd-analyze unit-paths` or, failing that, from SYSTEMD_UNIT_PATH and a built-in list. Texts
 * arrive in code page 932 and are converted to UTF-8 only when a box prints them, and the Windows
 * command line for the installer is split into argv by Windows rules before spawning.
 */
#include "LinuxLauncherPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "CodePage932.h"

// posix_spawn needs the environment passed on explicitly; this is the process's own.
extern char** environ;

namespace Torvik::Setup {

std::vector<std::string> SystemdDefaultUnitDirectories() {
  return {
      "/etc/systemd/system.control",   // control: what systemctl set-property persists
      "/run/systemd/system.control",
      "/run/systemd/transient",        // units made at run time (systemd-run)
      "/run/systemd/generator.early",  // generators' output that comes before the administrator's
      "/etc/systemd/system",           // the administrator's
      "/etc/systemd/system.attached",  // portable services
      "/run/systemd/system",
      "/run/systemd/system.attached",
      "/run/systemd/generator",
      "/usr/local/lib/systemd/system",
      "/lib/systemd/system",           // the packages' (Debian 12 keeps both /lib and /usr/lib)
      "/usr/lib/systemd/system",
      "/run/systemd/generator.late",
  };
}

std::vector<std::string> UnitDirectoriesFrom(const char* unitPath,
                                             const std::vector<std::string>& defaults) {
  // An unset variable means the defaults; one that is set but empty gives no directories at all.
  if (unitPath == nullptr) return defaults;
  std::vector<std::string> directories;
  std::string text(unitPath);
  std::size_t start = 0;
  // E.g. "/a::/b:" yields "/a" and "/b", with the empty pieces dropped, and then the defaults,
  // because it ends in ':'.
  for (;;) {
    const std::size_t colon = text.find(':', start);
    const std::string entry = text.substr(start, colon == std::string::npos ? colon : colon - start);
    if (!entry.empty()) directories.push_back(entry);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (!text.empty() && text.back() == ':') {
    directories.insert(directories.end(), defaults.begin(), defaults.end());
  }
  return directories;
}

std::optional<std::vector<std::string>> SystemdUnitPaths(const char* program) {
  int output[2];
  // O_CLOEXEC keeps both ends out of the child; the dup2 below gives it a plain copy of the write
  // end as standard output.
  if (::pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>("unit-paths"), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, program, &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  std::string text;
  if (spawned == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(output[0], buffer, sizeof buffer);
      if (got > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
  }
  ::close(output[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  // The child is reaped even though its output was already read, and the wait is retried if a
  // signal interrupts it.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::vector<std::string> directories;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) directories.push_back(line);
  }
  return directories;
}

namespace {

const char kUnitSuffix[] = ".service";

bool IsDirectory(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string Trim(const std::string& text) {
  // \r is trimmed too, so files with CRLF line ends read the same as others.
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The unit's Description= (the last one in its [Unit] section), the name people see.
std::string DescriptionOf(const std::string& unitFile) {
  std::ifstream in(unitFile);
  std::string line, section, description;
  while (std::getline(in, line)) {
    const std::string trimmed = Trim(line);
    // Lines starting with '#' or ';' are comments, as in systemd unit files.
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') continue;
    if (trimmed[0] == '[') {
      section = trimmed;
      continue;
    }
    if (section != "[Unit]") continue;
    const std::size_t equals = trimmed.find('=');
    // Keys and values are compared after trimming: "Description = Web server " gives "Web server".
    if (equals != std::string::npos && Trim(trimmed.substr(0, equals)) == "Description") {
      description = Trim(trimmed.substr(equals + 1));
    }
  }
  return description;
}

// A unit that is empty or a link to /dev/null is masked, as systemd reads it: it hides units of its
// name in later directories and is not installed itself.
bool IsMasked(const std::string& path) {
  struct stat status;
  // stat follows links, so a link to /dev/null is seen as the device itself; a path that stat
  // cannot read counts as unmasked.
  if (::stat(path.c_str(), &status) != 0) return false;
  if (S_ISREG(status.st_mode)) return status.st_size == 0;
  struct stat null;
  // Compared by device number, so any node for the same device as /dev/null counts.
  return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 && status.st_rdev == null.st_rdev;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

LinuxLauncherPlatform::Settings LinuxLauncherPlatform::settingsFromEnvironment() {
  Settings settings;
  // systemd knows its directories best (and reads SYSTEMD_UNIT_PATH itself); without it, its list.
  if (std::optional<std::vector<std::string>> fromSystemd = SystemdUnitPaths()) {
    settings.unitDirectories = std::move(*fromSystemd);
  } else {
    settings.unitDirectories =
        UnitDirectoriesFrom(std::getenv("SYSTEMD_UNIT_PATH"), SystemdDefaultUnitDirectories());
  }
  settings.out = &std::cout;
  if (::isatty(STDIN_FILENO)) settings.confirm = &std::cin;
  // Set to anything but 0 or nothing, as such switches are read.
  const char* debug = std::getenv("TORVIK_SETUP_DEBUG");
  if (debug != nullptr && *debug != '\0' && std::string(debug) != "0") settings.debug = &std::cerr;
  return settings;
}

LinuxLauncherPlatform::LinuxLauncherPlatform(Settings settings) : settings_(std::move(settings)) {}

bool LinuxLauncherPlatform::openServiceManager() {
  // True when any unit directory exists; nothing is opened, so there is nothing to close.
  return std::any_of(settings_.unitDirectories.begin(), settings_.unitDirectories.end(), IsDirectory);
}

ServiceList LinuxLauncherPlatform::enumerateServices() {
  ServiceList list;
  std::set<std::string> seen;
  std::map<std::string, std::string> installed;  // name -> display name, in name order
  for (const std::string& directory : settings_.unitDirectories) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
      // A directory that is not there holds no units; one that cannot be read spoils the list.
      if (errno != ENOENT && errno != ENOTDIR) {
        list.succeeded = false;
        // The listing goes on with the other directories; the errno of the last unreadable one is
        // what is kept.
        list.error = static_cast<std::uint32_t>(errno);
      }
      continue;
    }
    while (const dirent* item = ::readdir(dir)) {
      const std::string fileName = item->d_name;
      // Templates ("name@.service") are not services until instantiated.
      if (!EndsWith(fileName, kUnitSuffix) || EndsWith(fileName, std::string("@") + kUnitSuffix)) {
        continue;
      }
      const std::string path = directory + "/" + fileName;
      // Recorded before the mask check so that a masked unit still hides units of its name in
      // later directories; only the first directory's file counts.
      if (!seen.insert(fileName).second) continue;
      if (IsMasked(path)) continue;
      const std::string name = fileName.substr(0, fileName.size() - (sizeof kUnitSuffix - 1));
      std::string display = DescriptionOf(path);
      // With no Description= the unit's name doubles as its display name; names are unique because
      // file names were deduplicated.
      installed.emplace(name, display.empty() ? name : display);
    }
    ::closedir(dir);
  }
  // Entries come out sorted by name, whatever the directory order.
  for (const auto& [name, display] : installed) list.entries.push_back({name, display});
  return list;
}

void LinuxLauncherPlatform::closeServiceManager() {}

void LinuxLauncherPlatform::debugOutput(const char* text) {
  // Flushed so each piece appears as soon as it is written.
  if (settings_.debug != nullptr) *settings_.debug << text << std::flush;
}

// The flags are not used: every box prints the same way.
void LinuxLauncherPlatform::messageBox(const char* text, const char* caption, unsigned) {
  auto shown = [](const char* cp932) {
    // A text that does not convert is shown as it is rather than not at all.
    std::string utf8 = Cp932ToUtf8(cp932).value_or(cp932);
    std::string lines;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      // CRLF pairs become plain LF: "A\r\nB" prints as the two lines "A" and "B"; a lone \r is
      // kept.
      if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
      lines += utf8[i];
    }
    return lines;
  };
  std::ostream& out = *settings_.out;
  out << '[' << shown(caption) << "]\n" << shown(text) << "\n";
  if (settings_.confirm != nullptr) {
    out << "[OK] " << std::flush;
    std::string line;
    // Any line, empty or not, stands for the OK button; end of input also ends the wait.
    std::getline(*settings_.confirm, line);
  }
  out << "\n" << std::flush;
}

std::string LinuxLauncherPlatform::moduleFileName() {
  if (!settings_.moduleFileName.empty()) return settings_.moduleFileName;
  char path[PATH_MAX];
  // readlink writes no terminator, so the returned length bounds the string; a failure gives an
  // empty name.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

char LinuxLauncherPlatform::pathSeparator() const { return '/'; }

std::optional<std::uint32_t> LinuxLauncherPlatform::runAndWait(const char* file,
                                                               const char* parameters) {
  std::vector<std::string> arguments = SplitWindowsCommandLine(parameters);
  // argv[0] is the program name as given; posix_spawnp looks it up on PATH when it has no slash.
  arguments.insert(arguments.begin(), file);
  std::vector<char*> argv;
  // These pointers point into `arguments`, which must stay unchanged until the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  if (::posix_spawnp(&child, file, nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  // Without WUNTRACED, waitpid returns only once the child has ended, so a child that did not exit
  // was killed by a signal: SIGKILL (9) gives 137.
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  // Ended by a signal: a failed run, with the shell's way of numbering it.
  return static_cast<std::uint32_t>(128 + WTERMSIG(status));
}

std::vector<std::string> SplitWindowsCommandLine(const std::string& text) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  // E.g. `/i "C:\My Dir\a.msi" /qb` gives /i, C:\My Dir\a.msi and /qb; `""` gives one empty
  // argument, because a quote alone starts an argument.
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\\') {
      std::size_t backslashes = 0;
      while (i < text.size() && text[i] == '\\') ++backslashes, ++i;
      inArgument = true;
      // E.g. three backslashes and a quote give `\"` as text; two backslashes and a quote give one
      // backslash, and the quote then opens or closes quoting.
      if (i < text.size() && text[i] == '"') {
        // 2n backslashes and a quote: n backslashes, then the quote acts; 2n+1: n and a literal quote.
        current.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        // Backslashes not before a quote are kept as they are, as in C:\Setup.
        current.append(backslashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      // A run of blanks outside quotes ends at most one argument.
      if (inArgument) arguments.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
    ++i;
  }
  // The last argument needs no trailing blank to be kept.
  if (inArgument) arguments.push_back(current);
  return arguments;
}

}  // namespace Torvik::Setup
