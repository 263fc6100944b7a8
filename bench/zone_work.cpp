// Time and peak memory of hostile time zones, each in a process of its own, beside libical
// reading the same text. A calendar of the chosen shape and size is read twice in one process,
// as a service reads its users' calendars night after night: the first reading files its zone
// in the process-wide store, and the second, which converts through the stored zone, is timed
// (for the victim: the attacker's calendar twice, then the victim's calendar once, timed).
//
// Usage: bench_zone_work torvik-backup|torvik-library|libical <shape> <bytes>
//   torvik-backup  Torvik::backupCalendarText, as the backup job calls it;
//   torvik-library the library's interface: CICalendar::Parse, then each VEVENT's DTSTART and
//                  DTEND as seconds since the epoch (the conversion through the zone);
//   libical        icalparser_parse_string, then each DTSTART and DTEND converted through
//                  the calendar's zone (icaltime_as_timet_with_zone), given at most 60 s.
//   Shapes: hourly (elements each holding 20 identical FREQ=HOURLY rules), years (such a zone
//   and events in as many increasing years as the size allows), byday (elements whose
//   MINUTELY rule has a 1,000-entry BYDAY list), costly (elements whose rule builds every hour
//   of the year and selects nothing, events in increasing years), victim (a hostile zone of
//   the size, then an ordinary 13 KB calendar with its own zone of that TZID, which is timed).
// Output, one line: reader shape input_bytes seconds peak_kib
#include <libical/ical.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "BackupCalendarText.h"
#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentRecur.h"

namespace {

std::string Repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

std::string Element(int i, const std::string& rules) {
  const char* kind = i % 2 == 0 ? "STANDARD" : "DAYLIGHT";
  return std::string("BEGIN:") + kind + "\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0" +
         std::to_string(1 + i % 2) + "00\r\n" + rules + "END:" + kind + "\r\n";
}

std::string Event(const std::string& tzid, int i, int year) {
  char dates[64];
  std::snprintf(dates, sizeof dates, "%04d0601T100000\r\nDTEND:%04d0601T110000Z", year, year);
  return "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nDTSTAMP:20200101T000000Z\r\nDTSTART;TZID=" + tzid + ":" +
         dates + "\r\nEND:VEVENT\r\n";
}

std::string Calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//zone work//EN\r\n" + body + "END:VCALENDAR\r\n";
}

std::string List(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += (i > from ? "," : "") + std::to_string(i);
  return text;
}

// A zone of elements made by `element` until the zone holds about `bytes`.
std::string ZoneOf(const std::string& tzid, std::size_t bytes, const std::function<std::string(int)>& element) {
  std::string zone = "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\n";
  for (int i = 0; zone.size() < bytes; ++i) zone += element(i);
  return zone + "END:VTIMEZONE\r\n";
}

std::string Hourly(int i) { return Element(i, Repeated("RRULE:FREQ=HOURLY\r\n", 20)); }

std::string ByDay(int i) {
  const char* const days[] = {"1MO", "2TU", "3WE", "4TH"};
  std::string list;
  for (int k = 0; k < 1000; ++k) list += (k > 0 ? "," : "") + std::string(days[k % 4]);
  return Element(i, "RRULE:FREQ=MINUTELY;BYDAY=" + list + "\r\n");
}

std::string Costly(int i) {
  return Element(i, "RRULE:FREQ=YEARLY;BYMONTH=" + List(1, 12) + ";BYMONTHDAY=" + List(1, 31) + ";BYHOUR=" +
                        List(0, 23) + ";BYSETPOS=-" + std::to_string(99999 - i) + "\r\n");
}

// Events in increasing years, from 1971, until the text holds `bytes`.
std::string EventsInYears(const std::string& tzid, std::size_t bytes, std::string body) {
  for (int i = 0; body.size() < bytes; ++i) body += Event(tzid, i, 1971 + i);
  return body;
}

std::string LateEvents(const std::string& tzid) {
  std::string body;
  for (int i = 0; i < 20; ++i) body += Event(tzid, i, 2090);
  return body;
}

std::string Victim(const std::string& tzid) {
  std::string body = "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
                     "\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
                     "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
                     "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
                     "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
                     "END:VTIMEZONE\r\n";
  for (int i = 0; i < 100; ++i) body += Event(tzid, i, 2000 + i % 60);
  return Calendar(body);
}

// The calendar of the shape, and for "victim" the attacker's calendar read before it.
bool Make(const std::string& shape, std::size_t bytes, std::string& text, std::string& before) {
  const std::string tzid = "Europe/Berlin";
  if (shape == "hourly") {
    text = Calendar(ZoneOf(tzid, bytes, Hourly) + LateEvents(tzid));
  } else if (shape == "years") {
    text = Calendar(EventsInYears(tzid, bytes, ZoneOf(tzid, bytes / 5, Hourly)));
  } else if (shape == "byday") {
    text = Calendar(ZoneOf(tzid, bytes, ByDay) + LateEvents(tzid));
  } else if (shape == "costly") {
    text = Calendar(EventsInYears(tzid, bytes, ZoneOf(tzid, bytes / 3, Costly)));
  } else if (shape == "victim") {
    // Rules of a hundred lines each, and events in the first years only: each of the
    // victim's later years asks the stored zone for more.
    before = Calendar(ZoneOf(tzid, bytes, [](int i) { return Element(i, Repeated("RRULE:FREQ=HOURLY\r\n", 100)); }) +
                      Event(tzid, 0, 1971));
    text = Victim(tzid);
  } else {
    return false;
  }
  return true;
}

double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long long TorvikLibrary(const std::string& text) {
  iCal::CICalendar calendar;
  std::istringstream in(text);
  calendar.Parse(in);
  long long sum = 0;
  for (const auto& entry : calendar.GetVEvents()) {
    const auto& event = static_cast<const iCal::CICalendarComponentRecur&>(*entry.second);
    sum += event.GetStart().GetPosixTime() + event.GetEnd().GetPosixTime();
  }
  return sum;
}

long long Libical(const std::string& text) {
  icalcomponent* calendar = icalparser_parse_string(text.c_str());
  if (calendar == nullptr) return 0;
  long long sum = 0;
  for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event != nullptr;
       event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    const icaltimetype start = icalcomponent_get_dtstart(event);
    const icaltimetype end = icalcomponent_get_dtend(event);
    sum += icaltime_as_timet_with_zone(start, start.zone) + icaltime_as_timet_with_zone(end, end.zone);
  }
  icalcomponent_free(calendar);
  return sum;
}

int Run(const std::string& reader, const std::string& shape, std::size_t bytes) {
  std::string text, before;
  if (!Make(shape, bytes, text, before)) {
    std::fprintf(stderr, "unknown shape %s\n", shape.c_str());
    return 2;
  }
  std::function<void(const std::string&)> read;
  if (reader == "torvik-backup") {
    read = [](const std::string& t) { Torvik::backupCalendarText(t); };
  } else if (reader == "torvik-library") {
    read = [](const std::string& t) { TorvikLibrary(t); };
  } else if (reader == "libical") {
    alarm(60);
    read = [](const std::string& t) { Libical(t); };
  } else {
    std::fprintf(stderr, "unknown reader %s\n", reader.c_str());
    return 2;
  }
  // The attacker's calendar two nights running, then the victim's first reading; else the
  // calendar's first night, then its second.
  if (!before.empty()) {
    read(before);
    read(before);
  } else {
    read(text);
  }
  const double start = Seconds();
  read(text);
  const double seconds = Seconds() - start;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s %s %zu %.3f %ld\n", reader.c_str(), shape.c_str(), text.size() + before.size(), seconds,
              usage.ru_maxrss);
  // The child ends with _exit, which does not flush.
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s torvik-backup|torvik-library|libical hourly|years|byday|costly|victim bytes\n",
                 argv[0]);
    return 2;
  }
  // Linux keeps ru_maxrss across exec: the measurement runs in a child forked from this small
  // image, so that the peak is this run's alone.
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) _exit(Run(argv[1], argv[2], std::strtoull(argv[3], nullptr, 10)));
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 1;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    std::printf("%s %s %s timeout(60s) -\n", argv[1], argv[2], argv[3]);
    return 0;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
