// Shared helpers of the recurrence tests: date-times from text, expansion into texts, and the
// Python oracle (dateutil), run with the system's interpreter.
#ifndef CICALENDAR_TESTS_RECURRENCETESTSUPPORT_H
#define CICALENDAR_TESTS_RECURRENCETESTSUPPORT_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarPeriod.h"
#include "CICalendar/CICalendarRecurrence.h"

namespace recurtest {

inline iCal::CICalendarDateTime DT(const std::string& text) {
  iCal::CICalendarDateTime dt;
  dt.Parse(text);
  return dt;
}

inline iCal::CICalendarPeriod Period(const std::string& start, const std::string& end) {
  return iCal::CICalendarPeriod(DT(start), DT(end));
}

inline std::vector<std::string> Texts(const iCal::CICalendarRecurrence::DateTimeList& list) {
  std::vector<std::string> texts;
  for (const auto& dt : list) texts.push_back(dt.GetText());
  return texts;
}

// The instances of `rule` from `start` in [from, to), as texts.
inline std::vector<std::string> ExpandTexts(iCal::CICalendarRecurrence& rule,
                                            const std::string& start, const std::string& from,
                                            const std::string& to) {
  iCal::CICalendarRecurrence::DateTimeList out;
  rule.Expand(DT(start), Period(from, to), out);
  return Texts(out);
}

inline std::vector<std::string> ExpandTexts(const std::string& ruleText, const std::string& start,
                                            const std::string& from, const std::string& to) {
  iCal::CICalendarRecurrence rule;
  rule.Parse(ruleText);
  return ExpandTexts(rule, start, from, to);
}

inline std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type begin = 0;
  while (true) {
    const auto end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return parts;
}

// Runs `script` with /usr/bin/python3, feeding it `input` as a file named by argv[1], and
// returns what it printed. `ok` is false when the interpreter is missing or failed.
// The start of every dateutil oracle script: parse() reads the library's DATE, floating DATE-TIME
// and UTC DATE-TIME texts into a datetime and its kind; show() writes them back the same way.
inline const char* const kPythonDateTexts = R"PY(
from datetime import datetime, timedelta
from dateutil.tz import tzutc

def parse(text):
    if len(text) == 8:
        return datetime.strptime(text, '%Y%m%d'), 'date'
    if text.endswith('Z'):
        return datetime.strptime(text[:-1], '%Y%m%dT%H%M%S').replace(tzinfo=tzutc()), 'utc'
    return datetime.strptime(text, '%Y%m%dT%H%M%S'), 'floating'

def show(dt, kind):
    if kind == 'date':
        return dt.strftime('%Y%m%d')
    return dt.strftime('%Y%m%dT%H%M%S') + ('Z' if kind == 'utc' else '')
)PY";

inline std::string RunPython(const std::string& script, const std::string& input, bool& ok) {
  ok = false;
  char scriptPath[] = "/tmp/recur_oracle_XXXXXX";
  char inputPath[] = "/tmp/recur_input_XXXXXX";
  const int scriptFd = mkstemp(scriptPath);
  const int inputFd = mkstemp(inputPath);
  std::string output;
  if (scriptFd >= 0 && inputFd >= 0) {
    std::ofstream(scriptPath) << script;
    std::ofstream(inputPath) << input;
    const std::string command = std::string("/usr/bin/python3 ") + scriptPath + " " + inputPath;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[65536];
      std::size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
      ok = pclose(pipe) == 0;
    }
  }
  if (scriptFd >= 0) {
    close(scriptFd);
    std::remove(scriptPath);
  }
  if (inputFd >= 0) {
    close(inputFd);
    std::remove(inputPath);
  }
  return output;
}

inline bool HavePython() { return access("/usr/bin/python3", X_OK) == 0; }

}  // namespace recurtest

#endif
