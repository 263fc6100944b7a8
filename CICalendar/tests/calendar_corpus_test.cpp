// Whole calendars of the shared corpus: reading never fails badly, what is written reads
// back to the same text, another reader (Python's icalendar) reads what we write, and the
// one-line fuzz file is read in time proportional to its length.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendarTestSupport.h"
#include "CalendarTestSupport.h"

using iCal::CICalendar;

namespace {

std::string WriteOnce(const std::string& text) {
  CICalendar calendar;
  std::istringstream in(text);
  calendar.Parse(in);
  std::ostringstream out;
  calendar.Generate(out, false);
  return out.str();
}


}  // namespace

TEST(CalendarCorpus, WritingWhatWasReadIsStable) {
  const std::string dir = iCalTest::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "TORVIK_CORPUS_DIR is not set or missing";
  std::vector<std::string> files;
  iCalTest::ListFilesBelow(dir, files);
  ASSERT_GT(files.size(), 900u);
  int checked = 0;
  for (const std::string& file : files) {
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".ics") != 0) continue;
    const std::string first = WriteOnce(iCalTest::ReadFile(file));
    EXPECT_EQ(WriteOnce(first), first) << file;
    ++checked;
  }
  EXPECT_GT(checked, 900);
}

// Python's icalendar reads every file we write from an input that it reads itself, and finds
// in it as many components of each kind as it finds in the input, counted the way a calendar
// files them: one per database key (UID, with RECURRENCE-ID for an instance; TZID for a zone),
// each component without UID on its own, and only inside VCALENDAR; and as many components of
// unknown kinds, at any depth, in the calendars and in the components so counted.
TEST(CalendarCorpus, PythonIcalendarReadsWhatWeWrite) {
  const std::string dir = iCalTest::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "TORVIK_CORPUS_DIR is not set or missing";
  std::vector<std::string> files;
  for (const char* part : {"/real", "/rfc", "/tz", "/fragment"}) iCalTest::ListFilesBelow(dir + part, files);
  ASSERT_FALSE(files.empty());

  char tmp[] = "/tmp/ical_backup_readerXXXXXX";
  ASSERT_NE(mkdtemp(tmp), nullptr);
  const std::string outDir = tmp;
  std::ostringstream table;  // original|ours
  int index = 0;
  for (const std::string& file : files) {
    CICalendar calendar;
    const std::string text = iCalTest::ReadFile(file);
    std::istringstream in(text);
    calendar.Parse(in);
    calendar.AddUsedTimezones();
    // Zones taken from the process-wide store come from other files, which are read on their
    // own (and the reader refuses some of the zone database's forms).
    std::size_t ownZones = 0;
    for (std::size_t at = text.find("BEGIN:VTIMEZONE"); at != std::string::npos; at = text.find("BEGIN:VTIMEZONE", at + 1))
      ++ownZones;
    if (calendar.GetVTimezones().size() > ownZones) continue;
    const std::string ours = outDir + "/" + std::to_string(index++) + ".ics";
    {
      std::ofstream out(ours, std::ios::binary);
      calendar.Generate(out, false);
    }
    table << file << "|" << ours << "\n";
  }
  const std::string tablePath = outDir + "/table.txt";
  {
    std::ofstream out(tablePath);
    out << table.str();
  }
  const std::string script =
      "import icalendar\n"
      "kinds = ['VEVENT', 'VTODO', 'VJOURNAL', 'VFREEBUSY', 'VTIMEZONE']\n"
      "def text(value):\n"
      "    if value is None: return ''\n"
      "    if isinstance(value, list): value = value[0]\n"
      "    return value.to_ical().decode() if hasattr(value, 'to_ical') else str(value)\n"
      "known = set(kinds + ['VALARM', 'STANDARD', 'DAYLIGHT', 'VCALENDAR'])\n"
      "def unknown(c):\n"
      "    return sum(1 for d in c.walk() if d.name.strip().upper() not in known)\n"
      "def count(data):\n"
      "    n = dict((k, 0) for k in kinds + ['unknown'])\n"
      "    keys = set()\n"
      "    for cal in icalendar.Calendar.from_ical(data, multiple=True):\n"
      "        if cal.name != 'VCALENDAR': continue\n"
      "        for c in cal.subcomponents:\n"
      "            if c.name.strip().upper() not in known: n['unknown'] += unknown(c)\n"
      "            if c.name not in kinds: continue\n"
      "            uid = text(c.get('UID'))\n"
      "            tzid = text(c.get('TZID'))\n"
      "            if c.name == 'VTIMEZONE': key = (c.name, tzid) if tzid else None\n"
      "            elif c.name == 'VFREEBUSY': key = (c.name, uid) if uid else None\n"
      "            elif not uid: key = (c.name, len(keys))\n"
      "            else: key = (c.name, uid, text(c.get('RECURRENCE-ID')))\n"
      "            if key is None or key in keys: continue\n"
      "            keys.add(key)\n"
      "            n[c.name] += 1\n"
      "            n['unknown'] += unknown(c)\n"
      "    return ' '.join(str(n[k]) for k in kinds + ['unknown'])\n"
      "def nested(data):\n"
      "    # Whether every END line closes the block last opened: our reader drops a block whose\n"
      "    # end never comes, where icalendar guesses where it ends.\n"
      "    open_ = []\n"
      "    for line in data.replace(b'\\r', b'').split(b'\\n'):\n"
      "        if line.startswith(b'BEGIN:'): open_.append(line[6:])\n"
      "        elif line.startswith(b'END:'):\n"
      "            if not open_ or open_.pop() != line[4:]: return False\n"
      "    return not open_\n"
      "read = 0\n"
      "for row in open('" + tablePath + "'):\n"
      "    original, ours = row.rstrip('\\n').split('|')\n"
      "    data = open(original, 'rb').read()\n"
      "    try:\n"
      "        expected = count(data)\n"
      "    except Exception:\n"
      "        continue\n"
      "    if not nested(data): continue\n"
      "    try:\n"
      "        got = count(open(ours, 'rb').read())\n"
      "    except Exception as e:\n"
      "        print('UNREADABLE', original, e)\n"
      "        continue\n"
      "    read += 1\n"
      "    if got != expected: print('COUNTS', original, got, 'input', expected)\n"
      "print('READ', read)\n";
  bool ok = false;
  const std::string output = iCalTest::RunPython(script, ok);
  for (int i = 0; i < index; ++i) std::remove((outDir + "/" + std::to_string(i) + ".ics").c_str());
  std::remove(tablePath.c_str());
  rmdir(outDir.c_str());
  ASSERT_TRUE(ok) << "the system's Python with icalendar is needed\n" << output;
  EXPECT_EQ(output.find("UNREADABLE"), std::string::npos) << output;
  EXPECT_EQ(output.find("COUNTS"), std::string::npos) << output;
  const std::size_t at = output.find("READ ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(std::stoi(output.substr(at + 5)), 400) << output;
}

// One 284 KB line with about 28,000 parameters: reading grows with the length of the line,
// not with its square. Measured as the ratio between the file and eight copies of its line,
// each the best of three runs, with room for a loaded machine.
TEST(CalendarCorpus, OneLineFuzzFileIsReadInLinearTime) {
  const std::string dir = iCalTest::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "TORVIK_CORPUS_DIR is not set or missing";
  const std::string text = iCalTest::ReadFile(dir + "/malformed/gh-libical__test-data__fuzz42517512.ics");
  ASSERT_GT(text.size(), 280000u);
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += text + "\n";
  auto best = [](const std::string& input) {
    double fastest = 1e9;
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      WriteOnce(input);
      fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
  };
  const double one = best(text);
  const double many = best(eight);
  EXPECT_LT(one, 2.0);
  EXPECT_LT(many, 8 * 4 * one + 0.25) << "one " << one << " s, eight " << many << " s";
}
