// Shared helpers of the iCalendar tests: running the Python oracle and finding the corpus.
#ifndef CICALENDAR_TESTS_CICALENDARTESTSUPPORT_H
#define CICALENDAR_TESTS_CICALENDARTESTSUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace iCalTest {

// Runs `script` with the system's Python (the one that carries dateutil and icalendar) and
// returns what it printed; `ok` is false when the interpreter is missing or failed.
inline std::string RunPython(const std::string& script, bool& ok) {
  ok = false;
  char path[] = "/tmp/ical_oracle_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  {
    std::ofstream out(path);
    out << script;
  }
  close(fd);
  std::string output;
  const std::string command = std::string("/usr/bin/python3 ") + path;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ok = pclose(pipe) == 0;
  }
  std::remove(path);
  return output;
}

inline std::string CorpusDir() {
  const char* dir = std::getenv("TORVIK_CORPUS_DIR");
  if (dir == nullptr || *dir == '\0') return {};
  struct stat st {};
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return dir;
}

}  // namespace iCalTest

#endif
