// Shared helpers of the calendar, time-zone and component-database tests.
#ifndef CICALENDAR_TESTS_CALENDARTESTSUPPORT_H
#define CICALENDAR_TESTS_CALENDARTESTSUPPORT_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendar.h"

// A refusal of a sealed component: release builds throw, builds with assertions stop at the
// assertion first.
#ifdef NDEBUG
#define EXPECT_REFUSED(statement) EXPECT_THROW(statement, iCal::CICalendarSealedError)
#else
#define EXPECT_REFUSED(statement) EXPECT_DEATH(statement, "sealed")
#endif

namespace iCalTest {

// Joins lines with CRLF, each line ended.
inline std::string Crlf(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text.append(line).append("\r\n");
  return text;
}

inline bool ParseText(iCal::CICalendar& calendar, const std::string& text) {
  std::istringstream in(text);
  return calendar.Parse(in);
}

inline std::string Written(iCal::CICalendar& calendar) {
  std::ostringstream out;
  calendar.Generate(out, false);
  return out.str();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every regular file below dir, sorted.
inline void ListFilesBelow(const std::string& dir, std::vector<std::string>& files) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      ListFilesBelow(path, files);
    else if (S_ISREG(st.st_mode))
      files.push_back(path);
  }
  closedir(d);
  std::sort(files.begin(), files.end());
}

}  // namespace iCalTest

#endif
