// Peak memory of one backup conversion, measured in a process of its own so that nothing
// earlier in the process raises the peak: makes the first calendar of a size class of the
// backup benchmark, converts it once with the chosen reader, and prints the resident peak
// (getrusage ru_maxrss) before and after the conversion.
//
// Usage: bench_backup_memory torvik|libical|none 32KiB|1MB|10MB [bytes]
//   none only makes the text, for the common floor of the other two; a byte count replaces
//   the size class's own (for a larger single calendar).
// Output, one line: reader size input_bytes output_bytes floor_kib peak_kib
#include <libical/ical.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BackupCalendarText.h"
#include "backup_calendars.h"

namespace {

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

}  // namespace

int main(int argc, char** argv) {
  // Linux keeps ru_maxrss across exec: started from a large process (a script interpreter,
  // a test runner), this process would report that process's peak. A child forked here starts
  // its count from this small image, so the measurement runs there.
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child > 0) {
    int status = 0;
    if (waitpid(child, &status, 0) < 0) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s torvik|libical|none 32KiB|1MB|10MB [bytes]\n", argv[0]);
    return 2;
  }
  const std::string reader = argv[1];
  std::size_t count = 0;
  const backupbench::SizeClass* sizes = backupbench::SizeClasses(count);
  const backupbench::SizeClass* size = nullptr;
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(sizes[i].name, argv[2]) == 0) size = &sizes[i];
  if (size == nullptr || (reader != "torvik" && reader != "libical" && reader != "none")) {
    std::fprintf(stderr, "unknown reader or size\n");
    return 2;
  }
  const std::size_t bytes = argc > 3 ? static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)) : size->bytes;

  const std::string text = backupbench::MakeUserCalendar(1, bytes);
  const long floor = PeakKiB();
  std::size_t written = 0;
  if (reader == "torvik") {
    written = Torvik::backupCalendarText(text).size();
  } else if (reader == "libical") {
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    char* backup = icalcomponent_as_ical_string_r(calendar);
    written = std::strlen(backup);
    icalmemory_free_buffer(backup);
    icalcomponent_free(calendar);
  }
  std::printf("%s %s %zu %zu %ld %ld\n", reader.c_str(), size->name, text.size(), written, floor, PeakKiB());
  return 0;
}
