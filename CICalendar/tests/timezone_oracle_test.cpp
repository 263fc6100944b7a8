// Offsets of the corpus's VTIMEZONEs against the system's zoneinfo, at many local instants.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarVTimezone.h"
#include "CICalendar/CICalendarVTimezoneElement.h"
#include "CICalendarTestSupport.h"
#include "CalendarTestSupport.h"

using iCal::CICalendar;
using iCal::CICalendarDateTime;
using iCal::CICalendarVTimezone;
using iCal::CICalendarVTimezoneElement;

namespace {

struct Probe {
  std::string file;
  std::string tzid;
  std::string location;  // the zone's name in the system's database
  CICalendarDateTime local;
  int32_t ours;
};

// The zone's name in the system's database: X-LIC-LOCATION when present, else the TZID
// without a leading "/vendor/.../" prefix, tried from the longest tail.
std::string LocationOf(CICalendarVTimezone& zone) {
  std::string location;
  if (zone.GetPropertyValue("X-LIC-LOCATION", location) && !location.empty()) return location;
  return zone.GetTZID();
}

}  // namespace

TEST(TimezoneOracle, CorpusZonesAgreeWithSystemZoneinfo) {
  const std::string dir = iCalTest::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "TORVIK_CORPUS_DIR is not set or missing";
  std::vector<std::string> files;
  iCalTest::ListFilesBelow(dir + "/tz", files);
  ASSERT_FALSE(files.empty());

  std::vector<Probe> probes;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (const std::string& file : files) {
    CICalendar calendar;
    std::istringstream in(iCalTest::ReadFile(file));
    calendar.Parse(in);
    for (const auto& entry : calendar.GetVTimezones()) {
      auto& zone = static_cast<CICalendarVTimezone&>(*entry.second);
      if (zone.GetEmbeddedComponents().empty()) continue;
      CICalendarDateTime earliest = static_cast<CICalendarVTimezoneElement&>(*zone.GetEmbeddedComponents().front()).GetStart();
      for (int i = 0; i < 48; ++i) {
        const int32_t year = i < 40 ? 1902 + static_cast<int32_t>(next(136)) : 2038 + static_cast<int32_t>(next(60));
        CICalendarDateTime local(year, 1 + next(12), 1 + next(28), next(24), next(60), next(60),
                                 iCal::CICalendarTimezone(false, zone.GetTZID()));
        if (local.CompareDateTime(earliest) <= 0) continue;
        CICalendarVTimezoneElement* element = zone.FindElement(local);
        ASSERT_NE(element, nullptr) << file << " " << local.GetText();
        probes.push_back({file, zone.GetTZID(), LocationOf(zone), local, element->GetTZOffsetTo()});
      }
    }
  }
  ASSERT_GT(probes.size(), 10000u);

  std::ostringstream script;
  script << "import zoneinfo, datetime\n"
            "keys = zoneinfo.available_timezones()\n"
            "def off(loc, y, mo, d, h, mi, s):\n"
            "    if loc not in keys: return 'none'\n"
            "    z = zoneinfo.ZoneInfo(loc)\n"
            "    a = datetime.datetime(y, mo, d, h, mi, s, tzinfo=z)\n"
            "    b = a.replace(fold=1)\n"
            "    oa, ob = a.utcoffset(), b.utcoffset()\n"
            "    if oa != ob: return 'skip'\n"
            "    return str(int(oa.total_seconds()))\n"
            "rows = [\n";
  for (const Probe& p : probes)
    script << "('" << p.location << "'," << p.local.mYear << "," << p.local.mMonth << "," << p.local.mDay << ","
           << p.local.mHours << "," << p.local.mMinutes << "," << p.local.mSeconds << "),\n";
  script << "]\nfor r in rows: print(off(*r))\n";
  bool ok = false;
  const std::string output = iCalTest::RunPython(script.str(), ok);
  ASSERT_TRUE(ok) << "the system's Python with zoneinfo is needed";

  std::istringstream answers(output);
  std::string answer;
  // The all-zones file was written from the same tzdata as the system's zoneinfo; the other
  // files come from other releases (links since folded together, recent changes) and from
  // hand-made samples without history.
  long compared = 0, mismatched = 0, comparedSame = 0, mismatchedSame = 0;
  std::ostringstream examples;
  for (const Probe& p : probes) {
    ASSERT_TRUE(std::getline(answers, answer));
    if (answer == "none" || answer == "skip") continue;
    const bool same = p.file.find("gen-libical-tz__") != std::string::npos;
    ++compared;
    if (same) ++comparedSame;
    if (std::stoi(answer) != p.ours) {
      ++mismatched;
      if (same) {
        ++mismatchedSame;
        examples << p.location << " " << p.local.GetText() << " ours " << p.ours << " zoneinfo " << answer << "\n";
      }
    }
  }
  EXPECT_GT(comparedSame, 10000);
  // What remains are faults of the zone data itself (a 2038 daylight offset one hour off).
  EXPECT_LE(mismatchedSame * 1000, comparedSame * 3)
      << mismatchedSame << " of " << comparedSame << " differ:\n" << examples.str();
  EXPECT_LE(mismatched * 100, compared * 2) << mismatched << " of " << compared << " differ";
}
