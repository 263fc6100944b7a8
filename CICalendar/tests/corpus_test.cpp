#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendarProperty.h"
#include "CICalendarTestSupport.h"
#include "CalendarTestSupport.h"

using iCal::CICalendarProperty;

namespace {

// The one logical line of a written property; `single` tells that there was exactly one.
std::string ReadBack(const std::string& written, bool& single) {
  std::istringstream in(written);
  std::string line, extra, lookAhead;
  single = iCal::readContentLine(in, line, lookAhead) && !iCal::readContentLine(in, extra, lookAhead);
  return line;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

struct Shape {
  std::string name;
  CICalendarProperty::AttributeMap parameters;
  std::string value;
};

Shape ShapeOf(const CICalendarProperty& p) {
  return Shape{p.GetName(), p.GetAttributes(), p.GetValue() ? p.GetValue()->GetText() : std::string()};
}

bool SameParameters(const CICalendarProperty::AttributeMap& a, const CICalendarProperty::AttributeMap& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || i->second.mName != j->second.mName || i->second.mValues != j->second.mValues)
      return false;
  return true;
}

}  // namespace

// Every file of the shared corpus (real, rfc, tz, malformed, fragment, recurrence): reading
// and parsing end without a crash, and every accepted line is written to text that reads
// back as one line and parses again to the same name, parameters and value.
TEST(Corpus, EveryAcceptedLineRoundTrips) {
  const std::string dir = iCalTest::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "TORVIK_CORPUS_DIR is not set or missing";
  std::vector<std::string> files;
  iCalTest::ListFilesBelow(dir, files);
  ASSERT_FALSE(files.empty());
  long lines = 0, accepted = 0;
  int reported = 0;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string line, lookAhead;
    while (iCal::readContentLine(in, line, lookAhead)) {
      ++lines;
      if (StartsWith(line, "BEGIN:") || StartsWith(line, "END:")) continue;
      CICalendarProperty first;
      if (!first.Parse(line)) continue;
      ++accepted;
      const std::string written = first.GetText();  // sets up VALUE, so shape it afterwards
      const Shape expected = ShapeOf(first);

      bool single = false;
      const std::string reread = ReadBack(written, single);
      const bool more = !single;
      CICalendarProperty second;
      const bool ok = second.Parse(reread);
      const Shape got = ShapeOf(second);
      if (more || !ok || got.name != expected.name || !SameParameters(got.parameters, expected.parameters) ||
          got.value != expected.value) {
        if (++reported <= 20)
          ADD_FAILURE() << file << "\n  line:    " << line << "\n  written: " << written
                        << "  reread ok=" << ok << " value: " << got.value << " (expected " << expected.value
                        << ")";
      }
    }
  }
  EXPECT_EQ(reported, 0);
  RecordProperty("files", static_cast<int>(files.size()));
  RecordProperty("lines", static_cast<int>(lines));
  RecordProperty("accepted", static_cast<int>(accepted));
  std::cout << files.size() << " files, " << lines << " lines, " << accepted << " accepted\n";
}

// A property is written with its value's own text: the line that Generate writes is the name,
// the parameters and, after the colon, exactly what the value's Generate makes, for every
// accepted line of the corpus and for value texts that the value classes cannot read.
TEST(Corpus, EveryWrittenLineCarriesTheValuesOwnText) {
  std::vector<std::string> lines = {
      "TRIGGER:19980403T120000Z", "DURATION:PT5M1H",     "DTSTART:2024",         "DTSTART:garbage-text",
      "DTSTART:99999999T999999Z", "DTSTART:-0010101",    "SEQUENCE:12x",         "SEQUENCE:-2147483648",
      "GEO:1.5;2.5",              "TZOFFSETTO:+05300",   "RDATE;VALUE=PERIOD:20240101T000000Z/PT1H,x",
      "X-A;VALUE=TIME:120000",    "SUMMARY:a\\,b\\;c\\\\d\\ne\\Nf\\",
  };
  const std::string dir = iCalTest::CorpusDir();
  if (!dir.empty()) {
    std::vector<std::string> files;
    iCalTest::ListFilesBelow(dir, files);
    for (const std::string& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::string line, lookAhead;
      while (iCal::readContentLine(in, line, lookAhead)) lines.push_back(line);
    }
  }
  int reported = 0;
  for (const std::string& line : lines) {
    CICalendarProperty property;
    if (!property.Parse(line)) continue;
    const std::string written = property.GetText();
    std::ostringstream expected;
    // The property's writer may leave single the final backslash of a quoted value read with
    // plain backslashes (C:\dir\"), where the line still reads back the same.
    std::ostringstream finalSingle;
    expected << property.GetName();
    finalSingle << property.GetName();
    for (const auto& parameter : property.GetAttributes()) {
      std::ostringstream text;
      parameter.second.Generate(text);
      std::string single = text.str();
      if (parameter.second.mPlainBackslashes)
        for (std::size_t at = single.find("\\\\\""); at != std::string::npos; at = single.find("\\\\\"", at + 2))
          single.erase(at, 1);
      expected << ';' << text.str();
      finalSingle << ';' << single;
    }
    expected << ':' << property.GetValue()->GetText();
    finalSingle << ':' << property.GetValue()->GetText();
    bool single = false;
    const std::string reread = ReadBack(written, single);
    if (reread != expected.str() && reread != finalSingle.str() && ++reported <= 20)
      ADD_FAILURE() << "line: " << line << "\n  written:  " << written << "  expected: " << expected.str();
  }
  EXPECT_EQ(reported, 0);
}
