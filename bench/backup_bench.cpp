// The backup job's conversion of stored calendars into backup texts (Torvik::backupCalendarText),
// beside libical reading and writing the same texts (icalparser_parse_string and
// icalcomponent_as_ical_string_r), in one run. Three sizes: several hundred per-user calendars
// of about 32 KiB (one iteration converts them all), one of 1 MB and one of 10 MB; MB/s counts
// stored bytes read (10^6 bytes per MB; the counter "MB" per second). The texts come from the seeded generator in
// backup_calendars.h, made once per size on first use.
//
// Peak memory is measured apart, one process per size and reader: see bench_backup_memory.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "BackupCalendarText.h"
#include "backup_calendars.h"

namespace {

const std::vector<std::string>& Texts(const backupbench::SizeClass& size) {
  static std::map<std::string, std::vector<std::string>> made;
  std::vector<std::string>& texts = made[size.name];
  if (texts.empty()) {
    for (int i = 0; i < size.calendars; ++i)
      texts.push_back(backupbench::MakeUserCalendar(static_cast<uint64_t>(i + 1), size.bytes));
  }
  return texts;
}

std::size_t TotalBytes(const std::vector<std::string>& texts) {
  std::size_t total = 0;
  for (const std::string& text : texts) total += text.size();
  return total;
}

void Report(benchmark::State& state, std::size_t bytes, std::size_t calendars) {
  const double processed = static_cast<double>(state.iterations()) * static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(processed));
  state.counters["MB"] = benchmark::Counter(processed / 1e6, benchmark::Counter::kIsRate);
  state.counters["calendars"] = static_cast<double>(calendars);
  state.counters["KiB_each"] = static_cast<double>(bytes) / static_cast<double>(calendars) / 1024.0;
}

void Ours(benchmark::State& state, const backupbench::SizeClass* size) {
  const std::vector<std::string>& texts = Texts(*size);
  for (auto _ : state) {
    for (const std::string& text : texts) {
      const std::string backup = Torvik::backupCalendarText(text);
      benchmark::DoNotOptimize(backup.data());
    }
  }
  Report(state, TotalBytes(texts), texts.size());
}

void Theirs(benchmark::State& state, const backupbench::SizeClass* size) {
  const std::vector<std::string>& texts = Texts(*size);
  for (auto _ : state) {
    for (const std::string& text : texts) {
      icalcomponent* calendar = icalparser_parse_string(text.c_str());
      char* backup = icalcomponent_as_ical_string_r(calendar);
      benchmark::DoNotOptimize(backup);
      icalmemory_free_buffer(backup);
      icalcomponent_free(calendar);
    }
  }
  Report(state, TotalBytes(texts), texts.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::size_t count = 0;
  const backupbench::SizeClass* sizes = backupbench::SizeClasses(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = std::string("Backup_") + sizes[i].name;
    benchmark::RegisterBenchmark((name + "/Torvik").c_str(), Ours, &sizes[i])->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/Libical").c_str(), Theirs, &sizes[i])->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
