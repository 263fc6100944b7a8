// Calendars of hostile shape read and written by the iCalendar library and read and written
// by libical, each at a size N and 4N, in one run. Besides the time, each benchmark reports
// the heap bytes that one reading holds ("heap"), so that growth with the size shows next to
// the peer's.
#include <benchmark/benchmark.h>
#include <libical/ical.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "CICalendar/CICalendar.h"

namespace {

std::size_t HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::string Date(int day) {
  const time_t t = static_cast<time_t>(1704067200LL + int64_t(day) * 86400 + 36000);
  struct tm parts {};
  gmtime_r(&t, &parts);
  char text[80];
  std::snprintf(text, sizeof text, "%04d%02d%02dT100000Z", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  return text;
}

std::string Calendar(const std::string& body) { return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n"; }

// One master with 10·n RDATEs and n instances, each with an EXDATE of its own.
std::string InstancesOfManyDates(int n) {
  std::string body = "BEGIN:VEVENT\r\nUID:m\r\nDTSTART:" + Date(0) + "\r\n";
  for (int i = 0; i < 10 * n; ++i) body += "RDATE:" + Date(i + 1) + "\r\n";
  body += "END:VEVENT\r\n";
  for (int i = 0; i < n; ++i)
    body += "BEGIN:VEVENT\r\nUID:m\r\nRECURRENCE-ID:" + Date(i + 1) + "\r\nEXDATE:" + Date(20 * n + i) +
            "\r\nEND:VEVENT\r\n";
  return Calendar(body);
}

// n instances of one UID, then n masters of it with rising SEQUENCE.
std::string MastersOfOneUID(int n) {
  std::string body;
  for (int i = 0; i < n; ++i) body += "BEGIN:VEVENT\r\nUID:u\r\nRECURRENCE-ID:" + Date(i) + "\r\nEND:VEVENT\r\n";
  for (int i = 0; i < n; ++i)
    body += "BEGIN:VEVENT\r\nUID:u\r\nSEQUENCE:" + std::to_string(i) + "\r\nDTSTART:" + Date(0) + "\r\nEND:VEVENT\r\n";
  return Calendar(body);
}

// n VEVENTs, each begun inside the one before.
std::string NestedEvents(int n) {
  std::string body;
  for (int i = 0; i < n; ++i) body += "BEGIN:VEVENT\r\nUID:n" + std::to_string(i) + "\r\n";
  for (int i = 0; i < n; ++i) body += "END:VEVENT\r\n";
  return Calendar(body);
}

// n events without UID.
std::string EventsWithoutUID(int n) {
  std::string body;
  for (int i = 0; i < n; ++i) body += "BEGIN:VEVENT\r\nDTSTART:" + Date(i) + "\r\nSUMMARY:e\r\nEND:VEVENT\r\n";
  return Calendar(body);
}

using Shape = std::string (*)(int);

void Torvik(benchmark::State& state, Shape shape) {
  const std::string text = shape(static_cast<int>(state.range(0)));
  std::size_t heap = 0;
  for (auto _ : state) {
    const std::size_t before = HeapBytesInUse();
    iCal::CICalendar calendar;
    std::istringstream in(text);
    calendar.Parse(in);
    heap = HeapBytesInUse() - before;
    std::ostringstream out;
    calendar.Generate(out, false);
    benchmark::DoNotOptimize(out.str().size());
  }
  state.counters["heap"] = static_cast<double>(heap);
  state.counters["text"] = static_cast<double>(text.size());
}

void Libical(benchmark::State& state, Shape shape) {
  const std::string text = shape(static_cast<int>(state.range(0)));
  std::size_t heap = 0;
  for (auto _ : state) {
    const std::size_t before = HeapBytesInUse();
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    heap = HeapBytesInUse() - before;
    char* out = icalcomponent_as_ical_string_r(calendar);
    benchmark::DoNotOptimize(out);
    std::free(out);
    icalcomponent_free(calendar);
  }
  state.counters["heap"] = static_cast<double>(heap);
  state.counters["text"] = static_cast<double>(text.size());
}

BENCHMARK_CAPTURE(Torvik, InstancesOfManyDates, &InstancesOfManyDates)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libical, InstancesOfManyDates, &InstancesOfManyDates)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Torvik, MastersOfOneUID, &MastersOfOneUID)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libical, MastersOfOneUID, &MastersOfOneUID)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Torvik, NestedEvents, &NestedEvents)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libical, NestedEvents, &NestedEvents)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Torvik, EventsWithoutUID, &EventsWithoutUID)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libical, EventsWithoutUID, &EventsWithoutUID)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
