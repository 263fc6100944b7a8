// Whole components read and written back: byte-exact for text already in the writer's order,
// sorted by name otherwise; and every component in the corpus's fragment files read, written,
// read again and written again to the same text, without a crash or a hang.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendarTestSupport.h"
#include "ComponentTestSupport.h"

using namespace iCal;

namespace {

// Every check here compares whole texts instead of inspecting fields: comptest::ReadAll builds
// components and WriteAll joins each component's Generate output in vector order. The table test
// holds each expected text to three writings: plain, cache mode and a Clone. The corpus tests read
// a file, write it, read that writing and write it again, then compare the two writings; equal
// counts between the reads catch components lost or gained on the second pass. A folder that
// cannot be opened adds zero components, and the callers' greater-than-zero checks turn that into
// a failure.
std::string WriteAll(const std::vector<std::unique_ptr<CICalendarComponent>>& components, bool forCache) {
  std::ostringstream out;
  for (const auto& c : components) c->Generate(out, forCache);
  return out.str();
}

// One table row, with a label that SCOPED_TRACE shows on failure so the failing row can be found
// inside the single loop.
struct RoundTrip {
  const char* name;
  const char* in;
  const char* out;  // null: the same as in
};

// Rows with a null out are already in the writer's form: CRLF endings, properties sorted by name,
// embedded alarms after them, and no line longer than the fold width. Each other row shows one
// normalisation. For example, the all-day event arrives with LF endings and UID first, and comes
// back with CRLF and DTEND, DTSTART, SUMMARY, UID in name order. The unknown block's
// BEGIN:X-THING, END:X-THING and X-A lines become ordinary properties sorted among UID, as B, E,
// U, X.
const RoundTrip kCases[] = {
    {"event with zoned times, rule and alarm",
     "BEGIN:VEVENT\r\n"
     "ATTENDEE;CN=\"Smith, J\";PARTSTAT=ACCEPTED:mailto:j@example.com\r\n"
     "ATTENDEE;CN=Ann:mailto:ann@example.com\r\n"
     "CATEGORIES:MEETING,PROJECT\r\n"
     "DESCRIPTION:Line one\\nLine two\\, with comma\\; and semicolon\\\\\r\n"
     "DTEND;TZID=Europe/Berlin:20240105T110000\r\n"
     "DTSTAMP:20231201T120000Z\r\n"
     "DTSTART;TZID=Europe/Berlin:20240105T100000\r\n"
     "EXDATE;TZID=Europe/Berlin:20240112T100000,20240119T100000\r\n"
     "GEO:37.386013;-122.082932\r\n"
     "ORGANIZER;CN=Boss:mailto:boss@example.com\r\n"
     "RRULE:FREQ=WEEKLY;UNTIL=20240301T000000Z;BYDAY=FR\r\n"
     "SEQUENCE:1\r\n"
     "STATUS:CONFIRMED\r\n"
     "SUMMARY:Weekly sync\r\n"
     "UID:0123-abcd@example.com\r\n"
     "X-CUSTOM;X-PARAM=a,b:raw value\r\n"
     "BEGIN:VALARM\r\n"
     "ACTION:DISPLAY\r\n"
     "DESCRIPTION:Reminder\r\n"
     "TRIGGER:-PT15M\r\n"
     "END:VALARM\r\n"
     "END:VEVENT\r\n",
     nullptr},
    {"all-day event in input order",
     "BEGIN:VEVENT\nUID:day\nDTSTART;VALUE=DATE:20240105\nDTEND;VALUE=DATE:20240106\nSUMMARY:Holiday\nEND:VEVENT\n",
     "BEGIN:VEVENT\r\nDTEND;VALUE=DATE:20240106\r\nDTSTART;VALUE=DATE:20240105\r\nSUMMARY:Holiday\r\nUID:day\r\n"
     "END:VEVENT\r\n"},
    {"overriding instance",
     "BEGIN:VEVENT\r\nDTSTART:20240112T150000Z\r\nRECURRENCE-ID;RANGE=THISANDFUTURE:20240112T100000Z\r\n"
     "SEQUENCE:2\r\nUID:0123-abcd@example.com\r\nEND:VEVENT\r\n",
     nullptr},
    {"todo",
     "BEGIN:VTODO\r\nCOMPLETED:20240106T090000Z\r\nDUE;VALUE=DATE:20240110\r\nPERCENT-COMPLETE:100\r\n"
     "PRIORITY:1\r\nSTATUS:COMPLETED\r\nSUMMARY:File report\r\nUID:todo-1\r\n"
     "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;RELATED=END:P\r\nEND:VALARM\r\nEND:VTODO\r\n",
     nullptr},
    {"journal drops its alarm",
     "BEGIN:VJOURNAL\r\nDTSTART;VALUE=DATE:20240105\r\nSUMMARY:Notes\r\nUID:j-1\r\n"
     "BEGIN:VALARM\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VJOURNAL\r\n",
     "BEGIN:VJOURNAL\r\nDTSTART;VALUE=DATE:20240105\r\nSUMMARY:Notes\r\nUID:j-1\r\nEND:VJOURNAL\r\n"},
    {"free/busy with periods",
     "BEGIN:VFREEBUSY\r\nDTEND:20240106T000000Z\r\nDTSTART:20240105T000000Z\r\n"
     "FREEBUSY;FBTYPE=BUSY:20240105T100000Z/PT1H,20240105T140000Z/PT2H\r\n"
     "ORGANIZER:mailto:a@example.com\r\nUID:fb-1\r\nEND:VFREEBUSY\r\n",
     nullptr},
    {"long line unfolded and folded again at the writer's width",
     "BEGIN:VEVENT\r\nSUMMARY:0123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789\r\nUID:long\r\nEND:VEVENT\r\n",
     "BEGIN:VEVENT\r\nSUMMARY:012345678901234567890123456789012345678901234567890123456789012345\r\n"
     " 67890123456789\r\nUID:long\r\nEND:VEVENT\r\n"},
    {"a folded input line",
     "BEGIN:VEVENT\r\nDESCRIPTION:folded\r\n  text\r\nUID:f\r\nEND:VEVENT\r\n",
     "BEGIN:VEVENT\r\nDESCRIPTION:folded text\r\nUID:f\r\nEND:VEVENT\r\n"},
    {"unreadable lines are dropped",
     "BEGIN:VEVENT\r\nUID:x\r\nno colon here\r\n;:\r\nSUMMARY:kept\r\nEND:VEVENT\r\n",
     "BEGIN:VEVENT\r\nSUMMARY:kept\r\nUID:x\r\nEND:VEVENT\r\n"},
    {"an unknown nested block becomes properties",
     "BEGIN:VEVENT\r\nUID:x\r\nBEGIN:X-THING\r\nX-A:1\r\nEND:X-THING\r\nEND:VEVENT\r\n",
     "BEGIN:VEVENT\r\nBEGIN:X-THING\r\nEND:X-THING\r\nUID:x\r\nX-A:1\r\nEND:VEVENT\r\n"},
};

}  // namespace

TEST(ComponentRoundTrip, Table) {
  for (const auto& tc : kCases) {
    SCOPED_TRACE(tc.name);
    auto components = comptest::ReadAll(tc.in);
    // ASSERT returns from the whole test, so a row that reads to zero or several components also
    // stops the rows after it; components[0] below depends on this.
    ASSERT_EQ(1u, components.size());
    // tc.in is never null in the table, so the fallback always gives a valid text.
    const std::string expected = tc.out != nullptr ? tc.out : tc.in;
    EXPECT_EQ(expected, WriteAll(components, false));
    EXPECT_EQ(expected, WriteAll(components, true));  // no cache texts in these
    // And once more through a copy.
    auto copy = components[0]->Clone();
    // The clone is written without cache texts to its own stream and must match too, so Clone has
    // to carry both the properties and the embedded alarms.
    std::ostringstream again;
    copy->Generate(again, false);
    EXPECT_EQ(expected, again.str());
  }
}

namespace {

// Reads every component of every file in one corpus folder, writes it, reads that and writes
// again: the two writings must agree.
// Returns the number of components read.
std::size_t CheckFolder(const std::string& folder) {
  // A folder that cannot be opened returns 0 instead of failing, which leaves it to the caller's
  // count check to report.
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return 0;
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing)) {
    // Skipping names that start with a dot drops . and .. as well as hidden files. readdir gives
    // no order, so files are checked in the order the directory lists them.
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(listing);
  std::size_t components = 0;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    std::ifstream file(folder + "/" + name, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    // The same second argument is given to both reads, so the first and second passes read alike.
    auto first = comptest::ReadAll(content.str(), 5);
    components += first.size();
    // Both writer modes are checked. In cache mode the private texts are written out, so the
    // second read must take them out of the properties again and the second write must put them
    // back in the same place.
    for (bool forCache : {false, true}) {
      const std::string written = WriteAll(first, forCache);
      auto second = comptest::ReadAll(written, 5);
      EXPECT_EQ(first.size(), second.size());
      // Comparing against the first writing rather than the file lets the first pass normalise
      // order, folding and line ends, while still requiring that pass to be stable.
      EXPECT_EQ(written, WriteAll(second, forCache));
    }
    // Every component's typed view was loaded; copies write the same text.
    for (const auto& c : first) {
      // The collected set is never examined; the call only walks every typed value of the
      // component, so what it can catch is a crash or a hang.
      std::set<std::string> tzids;
      c->CollectTZIDs(tzids);
      auto copy = c->Clone();
      std::ostringstream a, b;
      c->Generate(a, true);
      copy->Generate(b, true);
      EXPECT_EQ(a.str(), b.str());
    }
  }
  return components;
}

}  // namespace

TEST(ComponentRoundTrip, FragmentsOfTheCorpusReadAndWriteStably) {
  const std::string dir = iCalTest::CorpusDir();
  // An empty directory from CorpusDir skips the test instead of failing it, so machines without
  // the corpus still pass.
  if (dir.empty()) GTEST_SKIP() << "TORVIK_CORPUS_DIR is not set or missing";
  EXPECT_GT(CheckFolder(dir + "/fragment"), 0u);
}

TEST(ComponentRoundTrip, ComponentsOfWholeCorpusCalendarsReadAndWriteStably) {
  const std::string dir = iCalTest::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "TORVIK_CORPUS_DIR is not set or missing";
  std::size_t components = 0;
  // The counts are summed across the three folders, so one missing or empty folder does not fail
  // the test; only all three yielding nothing does.
  for (const char* folder : {"real", "rfc", "malformed"}) components += CheckFolder(dir + "/" + folder);
  EXPECT_GT(components, 0u);
}
