// Content-line parsing and writing, and date arithmetic, of the iCalendar library measured
// in one run against libical doing the same work.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarProperty.h"

namespace {

// The lines cover a TZID parameter, a DATE value, escaped commas and newlines, a quoted parameter
// containing a comma, a list value, durations and a UTC offset; the vector is built on the first
// call and then reused.
const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = {
      "DTSTART;TZID=Europe/Berlin:20240101T090000",
      "DTEND;VALUE=DATE:20240102",
      "DTSTAMP:20240101T080000Z",
      "SUMMARY:Quarterly planning\\, room 4",
      "DESCRIPTION:Agenda:\\n1. Budget\\n2. Hiring\\n3. Anything else that comes up during the meeting",
      "ATTENDEE;CN=\"Doe, J\";ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=TRUE:mailto:j.doe@example.com",
      "ORGANIZER;CN=Alice:mailto:alice@example.com",
      "CATEGORIES:work,planning,quarterly",
      "DURATION:PT1H30M",
      "TRIGGER:-PT15M",
      "PRIORITY:5",
      "UID:20240101T090000-1234@example.com",
      "LOCATION:Room 4",
      "TZOFFSETTO:+0100",
  };
  return lines;
}

void Torvik_PropertyParseAndWrite(benchmark::State& state) {
  std::size_t bytes = 0;
  // Each line is parsed into a fresh property and written back, and bytes adds up the written
  // lengths, so the bytes figure is output text, not input.
  for (auto _ : state) {
    for (const std::string& line : Lines()) {
      iCal::CICalendarProperty p;
      p.Parse(line);
      const std::string text = p.GetText();
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  // Items are iterations times the 14 lines.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Lines().size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(Torvik_PropertyParseAndWrite);

void Libical_PropertyParseAndWrite(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& line : Lines()) {
      icalproperty* p = icalproperty_new_from_string(line.c_str());
      // A line libical cannot parse still counts as an item here but adds no bytes.
      if (p == nullptr) continue;
      // The returned buffer belongs to the caller and is released with icalmemory_free_buffer
      // before the property itself is freed.
      char* text = icalproperty_as_ical_string_r(p);
      bytes += std::char_traits<char>::length(text);
      benchmark::DoNotOptimize(text);
      icalmemory_free_buffer(text);
      icalproperty_free(p);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Lines().size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(Libical_PropertyParseAndWrite);

std::string FoldedText() {
  // Each of the 14 lines is written 200 times, giving 2800 properties; the text is built before
  // each Unfold benchmark's timed loop starts.
  std::string text;
  for (int i = 0; i < 200; ++i)
    for (const std::string& line : Lines()) {
      iCal::CICalendarProperty p;
      p.Parse(line + line);  // long enough to be folded
      text += p.GetText();
    }
  return text;
}

void Torvik_Unfold(benchmark::State& state) {
  const std::string text = FoldedText();
  for (auto _ : state) {
    std::istringstream in(text);
    // line and lookAhead live across the calls to readContentLine, one pair for each pass over the
    // text.
    std::string line, lookAhead;
    int count = 0;
    while (iCal::readContentLine(in, line, lookAhead)) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Torvik_Unfold);

// The callback reads at most size - 1 characters and puts back the '\n' that getline removes, but
// only when more of the stream follows and the buffer has room; for example "ABC" with size 1024
// becomes "ABC\n". It returns null at end of stream.
char* ReadFromString(char* buffer, std::size_t size, void* data) {
  auto* in = static_cast<std::istringstream*>(data);
  if (!in->getline(buffer, static_cast<std::streamsize>(size - 1))) return nullptr;
  const std::size_t n = std::char_traits<char>::length(buffer);
  if (!in->eof() && n + 1 < size) {
    buffer[n] = '\n';
    buffer[n + 1] = '\0';
  }
  return buffer;
}

void Libical_Unfold(benchmark::State& state) {
  const std::string text = FoldedText();
  for (auto _ : state) {
    std::istringstream in(text);
    // A new parser for each pass keeps buffered input from carrying over, and set_gen_data hands
    // the stream to ReadFromString as its data pointer.
    icalparser* parser = icalparser_new();
    icalparser_set_gen_data(parser, &in);
    int count = 0;
    while (char* line = icalparser_get_line(parser, &ReadFromString)) {
      ++count;
      // Each line from icalparser_get_line is owned by the caller and freed once it has been
      // counted.
      icalmemory_free_buffer(line);
    }
    icalparser_free(parser);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Libical_Unfold);

void Torvik_AddDaysAndPosixTime(benchmark::State& state) {
  for (auto _ : state) {
    // The date is rebuilt in every pass, so each pass walks the same 1000 steps of 37 days; the
    // first step turns 2024-01-31 into 2024-03-08, because 2024 has a 29 February.
    iCal::CICalendarDateTime dt(2024, 1, 31, 10, 0, 0, iCal::CICalendarTimezone(true));
    int64_t sum = 0;
    for (int i = 0; i < 1000; ++i) {
      dt.AddUnits(iCal::eDays, 37);
      sum += dt.GetPosixTime();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(Torvik_AddDaysAndPosixTime);

void Libical_AddDaysAndPosixTime(benchmark::State& state) {
  for (auto _ : state) {
    icaltimetype t = icaltime_from_string("20240131T100000Z");
    int64_t sum = 0;
    for (int i = 0; i < 1000; ++i) {
      // The arguments are days, hours, minutes and seconds, so this adds the same 37 days per step
      // as the loop above.
      icaltime_adjust(&t, 37, 0, 0, 0);
      sum += icaltime_as_timet(t);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(Libical_AddDaysAndPosixTime);

}  // namespace

BENCHMARK_MAIN();
