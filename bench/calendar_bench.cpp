// Reading and writing a whole calendar, and converting zoned local times to UTC, with the
// iCalendar library and with libical in one run.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarDateTime.h"

namespace {

const char kZone[] =
    "BEGIN:VTIMEZONE\r\nTZID:Bench/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nDTSTART:19810329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19961027T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// A calendar of one zone and 200 events with alarms, as a client stores it.
const std::string& CalendarText() {
  static const std::string text = [] {
    std::ostringstream out;
    out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n" << kZone;
    for (int i = 0; i < 200; ++i) {
      out << "BEGIN:VEVENT\r\nUID:event-" << i << "@example.com\r\nDTSTAMP:20240101T000000Z\r\n"
          << "DTSTART;TZID=Bench/Berlin:202403" << (10 + i % 18) << "T0900" << (10 + i % 50) << "\r\n"
          << "DTEND;TZID=Bench/Berlin:202403" << (10 + i % 18) << "T1000" << (10 + i % 50) << "\r\n"
          << "SUMMARY:Meeting number " << i << "\\, with notes\r\n"
          << "DESCRIPTION:Agenda:\\n1. Budget\\n2. Hiring\\n3. Anything else that comes up during the meeting\r\n"
          << "ATTENDEE;CN=\"Doe, J\";PARTSTAT=ACCEPTED:mailto:j.doe@example.com\r\n"
          << (i % 4 == 0 ? "RRULE:FREQ=WEEKLY;BYDAY=MO,WE\r\n" : "")
          << "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    }
    out << "END:VCALENDAR\r\n";
    return out.str();
  }();
  return text;
}

// Each pass reads the text into a fresh calendar and writes it back, so nothing parsed in one pass
// is still there in the next.
void Torvik_CalendarReadWrite(benchmark::State& state) {
  const std::string& text = CalendarText();
  for (auto _ : state) {
    iCal::CICalendar calendar;
    std::istringstream in(text);
    calendar.Parse(in);
    std::ostringstream out;
    calendar.Generate(out, false);
    // Using the size of the written text keeps the writing from being optimized away.
    benchmark::DoNotOptimize(out.str().size());
  }
  // Bytes are counted from the input text, so this figure and libical's describe the same calendar
  // and can be compared directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(Torvik_CalendarReadWrite);

void Libical_CalendarReadWrite(benchmark::State& state) {
  const std::string& text = CalendarText();
  for (auto _ : state) {
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    // The string returned here belongs to the caller and is freed right after; the component is
    // freed once the text is no longer needed.
    char* out = icalcomponent_as_ical_string_r(calendar);
    benchmark::DoNotOptimize(out);
    std::free(out);
    icalcomponent_free(calendar);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(Libical_CalendarReadWrite);

// 1000 local times spread over 2000-2029, converted to UTC through the zone.
void Torvik_ZoneOffsets(benchmark::State& state) {
  // The zone is parsed only once, outside the timed loop, into a calendar that lives for the whole
  // process, so only the conversions are timed.
  static iCal::CICalendar holder;
  static bool loaded = [] {
    std::istringstream in(std::string("BEGIN:VCALENDAR\r\n") + kZone + "END:VCALENDAR\r\n");
    return holder.Parse(in);
  }();
  // Passing the result of the initializer here keeps its parse from being dropped.
  benchmark::DoNotOptimize(loaded);
  int64_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // The fields cover years 2000 to 2029, months 1 to 12, days 1 to 28 (a day every month has)
      // and hours 0 to 23; for example i = 37 gives 2007-02-10 13:30:00.
      iCal::CICalendarDateTime dt(2000 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, 30, 0,
                                  iCal::CICalendarTimezone(false, "Bench/Berlin"));
      // The sum grows across all passes and goes to DoNotOptimize only after the loop, so no
      // conversion can be skipped.
      sum += dt.GetPosixTime();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(Torvik_ZoneOffsets);

void Libical_ZoneOffsets(benchmark::State& state) {
  // The zone is built once before the timing starts; the 1 passed to icaltimezone_free at the end
  // releases the zone structure along with its contents.
  icalcomponent* component = icalparser_parse_string(kZone);
  icaltimezone* zone = icaltimezone_new();
  icaltimezone_set_component(zone, component);
  int64_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // The fields are set exactly as in the loop above, so both libraries convert the same 1000
      // local times.
      struct icaltimetype t = icaltime_null_time();
      t.year = 2000 + i % 30;
      t.month = 1 + i % 12;
      t.day = 1 + i % 28;
      t.hour = i % 24;
      t.minute = 30;
      t.zone = zone;
      sum += icaltime_as_timet_with_zone(t, zone);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 1000);
  icaltimezone_free(zone, 1);
}
BENCHMARK(Libical_ZoneOffsets);

}  // namespace

// BENCHMARK_MAIN provides main, which runs every benchmark registered above.
BENCHMARK_MAIN();
