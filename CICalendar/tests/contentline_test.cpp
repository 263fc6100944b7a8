/*
 * Tests reading content lines with readContentLine, splitting and parsing them with
 * CICalendarProperty, folding long lines on write, escaping text, handling the VALUE parameter,
 * and quoting parameter values. Most tests are tables of input and expected output run in a loop,
 * with the input printed on failure. Parsed properties are compared in two ways: through Describe,
 * which shows parameter values after quotes and escapes are removed, and through GetText, which
 * shows the writer's form ending in CRLF. One test compares folding against the Python icalendar
 * package and skips when that package cannot be run.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarDummyValue.h"
#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendarTestSupport.h"

using iCal::CICalendarAttribute;
using iCal::CICalendarProperty;
using iCal::CICalendarTextValue;

namespace {

// The same lookAhead string is passed to every call, so it is declared outside the loop and
// persists between lines until readContentLine returns false.
std::vector<std::string> Unfold(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line, lookAhead;
  while (iCal::readContentLine(in, line, lookAhead)) lines.push_back(line);
  return lines;
}

// name, then each parameter as ;name=v1|v2, then :value text.
std::string Describe(const CICalendarProperty& p) {
  std::string out = p.GetName();
  for (const auto& parameter : p.GetAttributes()) {
    // Parameters are listed in GetAttributes order, which sorts them by name; repeated names keep
    // their order, so Z=1;B=2;B=3;A=4 comes back as A, B, B, Z.
    out += ";" + parameter.second.mName + "=";
    for (std::size_t i = 0; i < parameter.second.mValues.size(); ++i)
      out += (i ? "|" : "") + parameter.second.mValues[i];
  }
  out += ":";
  // A property without a value shows nothing after the colon.
  if (p.GetValue()) out += p.GetValue()->GetText();
  return out;
}

}  // namespace

TEST(ContentLines, Unfolding) {
  using Lines = std::vector<std::string>;
  // A continuation drops exactly one leading space, tab, vertical tab or form feed, so a line
  // starting with two spaces keeps one. A single blank line straight after a line is swallowed, a
  // second one is kept as an empty line, and a blank line ends folding, so a later " x" starts a
  // line of its own. Only one CR before LF is stripped.
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
  } cases[] = {
      {"crlf space tab", "DESCRIPTION:abc\r\n def\r\n\tghi\r\nX:1\r\n", {"DESCRIPTION:abcdefghi", "X:1"}},
      {"lf only", "A:1\n B\nC:2\n", {"A:1B", "C:2"}},
      {"last line without lf", "A:1\r\nB:2", {"A:1", "B:2"}},
      {"continued last line", "A:1\r\n 2", {"A:12"}},
      {"one byte removed", "A:1\r\n  two\r\n", {"A:1 two"}},
      {"blank line dropped after a line", "A:1\r\n\r\nB:2\r\n", {"A:1", "B:2"}},
      {"second blank line kept", "A:1\r\n\r\n\r\nB:2\r\n", {"A:1", "", "B:2"}},
      {"blank first line", "\r\nA:1\r\n", {"", "A:1"}},
      {"blank line ends folding", "A:1\r\n\r\n x\r\n", {"A:1", " x"}},
      {"only one cr removed", "A:1\r\r\n", {"A:1\r"}},
      {"cr-only continuation", "A:1\r\n\r\r\n", {"A:1"}},
      {"vertical tab and form feed continue", "A:1\r\n\vb\r\n\fc\r\n", {"A:1bc"}},
      {"empty stream", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Unfold(c.text), c.lines) << c.name;
}

TEST(ContentLines, EndOfStreamThenFalse) {
  std::istringstream in("A:1");
  std::string line, lookAhead;
  EXPECT_TRUE(iCal::readContentLine(in, line, lookAhead));
  EXPECT_EQ(line, "A:1");
  // A last line with no line end is still returned, and only the next call reports the end of the
  // stream.
  EXPECT_FALSE(iCal::readContentLine(in, line, lookAhead));
}

TEST(ContentLines, Tokens) {
  // NextToken skips leading blanks, stops at the first delimiter and leaves pos there, keeping
  // trailing blanks. A quoted token takes the text between the quotes, with a backslash escaping
  // the next byte, and pos ends just past the closing quote: "Doe, J" is 8 bytes, so pos is 8. It
  // fails on an empty token, on an empty quoted token, on an unterminated quote and on empty
  // input.
  struct Case {
    std::string line;
    std::size_t start;
    const char* delimiters;
    bool ok;
    std::string token;
    std::size_t end;
  } cases[] = {
      {"NAME;X=1", 0, ";:", true, "NAME", 4},
      {"   NAME:x", 0, ";:", true, "NAME", 7},
      {"NAME ;X", 0, ";:", true, "NAME ", 5},
      {"NAME", 0, ";:", true, "NAME", 4},
      {":x", 0, ";:", false, "", 0},
      {"\"Doe, J\";ROLE", 0, ":;,", true, "Doe, J", 8},
      {"\"a\\\"b\":", 0, ":;,", true, "a\"b", 6},
      {"\"\":", 0, ":;,", false, "", 2},
      {"\"abc", 0, ":;,", false, "abc", 4},
      {"\"abc\\", 0, ":;,", false, "abc", 5},
      {"", 0, ":", false, "", 0},
  };
  for (const auto& c : cases) {
    std::size_t pos = c.start;
    std::string token;
    EXPECT_EQ(CICalendarProperty::NextToken(c.line, pos, c.delimiters, token), c.ok) << c.line;
    // The token and the position are compared only on success; for a failing row those columns are
    // not checked.
    if (c.ok) {
      EXPECT_EQ(token, c.token) << c.line;
      EXPECT_EQ(pos, c.end) << c.line;
    }
  }
}

TEST(ContentLines, ParseAccepted) {
  // Parse removes quotes from parameter values, and the writer adds them back only where needed:
  // "c" comes back as c, while a:b is quoted again for its colon. Parameters are written sorted by
  // name, lower-case names are kept as written, and an empty value keeps the quoting it was read
  // with, even though Describe shows both forms the same.
  struct Case {
    const char* line;
    const char* parsed;   // Describe() after parsing
    const char* written;  // Generate()
  } cases[] = {
      {"ATTENDEE;CN=\"Doe, J\";ROLE=CHAIR:mailto:x", "ATTENDEE;CN=Doe, J;ROLE=CHAIR:mailto:x",
       "ATTENDEE;CN=\"Doe, J\";ROLE=CHAIR:mailto:x\r\n"},
      {"ATTENDEE;DELEGATED-TO=a,b:mailto:y", "ATTENDEE;DELEGATED-TO=a|b:mailto:y",
       "ATTENDEE;DELEGATED-TO=a,b:mailto:y\r\n"},
      {"X-A;Z=1;B=2;B=3;A=4:v", "X-A;A=4;B=2;B=3;Z=1:v", "X-A;A=4;B=2;B=3;Z=1:v\r\n"},
      {"SUMMARY:", "SUMMARY:", "SUMMARY:\r\n"},
      {"DESCRIPTION:a\\, b\\; c\\n", "DESCRIPTION:a\\, b\\; c\\n", "DESCRIPTION:a\\, b\\; c\\n\r\n"},
      {"X-P;Q=\"a:b\",\"c\":v", "X-P;Q=a:b|c:v", "X-P;Q=\"a:b\",c:v\r\n"},
      {"X-P;Q=\"say \\\"hi\\\"\":v", "X-P;Q=say \"hi\":v", "X-P;Q=\"say \\\"hi\\\"\":v\r\n"},
      {"\"QUOTED\":v", "QUOTED:v", "QUOTED:v\r\n"},
      {"lower;tzid=x:v", "lower;tzid=x:v", "lower;tzid=x:v\r\n"},
      {"X-SP;Q=a b :v", "X-SP;Q=a b :v", "X-SP;Q=a b :v\r\n"},
      // Empty values, quoted or not, are values (RFC 5545 allows them).
      {"X;P=:v", "X;P=:v", "X;P=:v\r\n"},
      {"X;P=a,:v", "X;P=a|:v", "X;P=a,:v\r\n"},
      {"X;P=a,,b:v", "X;P=a||b:v", "X;P=a,,b:v\r\n"},
      {"X;P=\"\":v", "X;P=:v", "X;P=\"\":v\r\n"},
      // A tab or blank before the name (a line after an empty one) is not part of it.
      {"\tX-T:v", "X-T:v", "X-T:v\r\n"},
  };
  for (const auto& c : cases) {
    CICalendarProperty p;
    ASSERT_TRUE(p.Parse(c.line)) << c.line;
    EXPECT_EQ(Describe(p), c.parsed) << c.line;
    EXPECT_EQ(p.GetText(), c.written) << c.line;
  }
}

TEST(ContentLines, ParseRefused) {
  for (const char* line : {
           "DESCRIPTION",           // no colon
           "",                      // nothing
           ":value",                // no name
           "X;P:v",                 // parameter name without "="
           "X;P=\"a\"b:v",          // quoted value followed by a letter
           "X;P=\"abc:v",           // unterminated quote
           "X;=a:v",                // no parameter name
           "X;P=",                  // line ends after "="
           "X;P",                   // line ends in the name
           "X;P=a",                 // line ends after the parameter
           "\"X\"Y:v",              // a quoted name followed by a letter
       }) {
    CICalendarProperty p;
    // A fresh property is used for every line, so one refusal cannot leave anything behind for the
    // next line.
    EXPECT_FALSE(p.Parse(line)) << line;
  }
}

TEST(ContentLines, Folding) {
  auto written = [](const std::string& value) {
    CICalendarProperty p;
    p.SetName("X");
    // A raw text of the name's implied type: written as it is, with no VALUE word.
    auto v = std::make_unique<iCal::CICalendarDummyValue>(iCal::eValueText);
    v->Parse(value);
    p.SetValue(std::move(v));
    return p.GetText();
  };
  // "X:" plus the value: a logical line of 74 bytes stays whole.
  EXPECT_EQ(written(std::string(72, 'a')), "X:" + std::string(72, 'a') + "\r\n");
  // Seventy-three bytes of value make a 75-byte logical line, so the last a moves to a
  // continuation line after CRLF and a space.
  EXPECT_EQ(written(std::string(73, 'a')), "X:" + std::string(72, 'a') + "\r\n a\r\n");
  // A continuation line carries 74 bytes after its leading space, so 146 = 72 + 74 fills exactly
  // two physical lines.
  EXPECT_EQ(written(std::string(146, 'a')), "X:" + std::string(72, 'a') + "\r\n " + std::string(74, 'a') + "\r\n");
  EXPECT_EQ(written(std::string(147, 'a')),
            "X:" + std::string(72, 'a') + "\r\n " + std::string(74, 'a') + "\r\n a\r\n");
  // Byte 75 is the second byte of a two-byte character: the first chunk is 73 bytes.
  const std::string twoByte = "\xC3\xA9";
  EXPECT_EQ(written(std::string(71, 'a') + twoByte + "b"),
            "X:" + std::string(71, 'a') + "\r\n " + twoByte + "b\r\n");
  // Byte 75 is the last byte of a three-byte character starting at 73.
  const std::string threeByte = "\xE2\x82\xAC";
  EXPECT_EQ(written(std::string(70, 'a') + threeByte + "bc"),
            "X:" + std::string(70, 'a') + "\r\n " + threeByte + "bc\r\n");
  // A run of continuation bytes (not UTF-8) is still written in non-empty chunks, and ends.
  const std::string junk(200, '\x80');
  const std::string out = written(junk);
  std::string back;
  std::istringstream in(out);
  std::string line, lookAhead;
  ASSERT_TRUE(iCal::readContentLine(in, line, lookAhead));
  // Unfolding the output gives back the original bytes, so no byte is lost or added at the fold
  // points.
  EXPECT_EQ(line, "X:" + junk);
  std::size_t start = 0, longest = 0;
  // Each physical line is measured between CRLFs, and the longest is kept.
  for (std::size_t at; (at = out.find("\r\n", start)) != std::string::npos; start = at + 2)
    longest = std::max(longest, at - start);
  EXPECT_LE(longest, 75u);  // 74 bytes plus the leading space
}

TEST(ContentLines, FoldingMatchesPythonIcalendar) {
  // Lines of valid UTF-8 with characters of 1 to 4 bytes at every position around the folds.
  bool ok = false;
  // The script uses a fixed seed, so every run writes the same 600 rows. Each row holds a line and
  // its folded form with CRLF, both as hex.
  const std::string table = iCalTest::RunPython(
      "import random, sys\n"
      "from icalendar.parser import foldline\n"
      "r = random.Random(3)\n"
      "alphabet = ['a', 'b', ' ', '\\u00e9', '\\u20ac', '\\U0001f600', '\\u3042', ';', ',']\n"
      "out = sys.stdout.buffer\n"
      "for i in range(600):\n"
      "    line = 'X:' + ''.join(r.choice(alphabet) for _ in range(r.randint(0, 200)))\n"
      "    folded = foldline(line)\n"
      "    rec = line.encode('utf-8').hex() + ' ' + (folded + '\\r\\n').encode('utf-8').hex() + '\\n'\n"
      "    out.write(rec.encode('ascii'))\n",
      ok);
  // RunPython clears ok when the interpreter or the package cannot run the script, and the test is
  // skipped then.
  if (!ok) GTEST_SKIP() << "/usr/bin/python3 with icalendar not available";
  auto unhex = [](const std::string& hex) {
    std::string out;
    // Each pair of hex digits becomes one byte; a trailing odd digit is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
  };
  std::istringstream in(table);
  std::string lineHex, foldedHex;
  int rows = 0;
  while (in >> lineHex >> foldedHex) {
    ++rows;
    const std::string line = unhex(lineHex);
    CICalendarProperty p;
    p.SetName("X");
    auto v = std::make_unique<iCal::CICalendarDummyValue>(iCal::eValueText);
    // Only the text after "X:" becomes the value, because SetName supplies the name and GetText
    // adds the colon.
    v->Parse(line.substr(2));
    p.SetValue(std::move(v));
    ASSERT_EQ(p.GetText(), unhex(foldedHex)) << line;
  }
  // The row count catches a script that stopped early, which the loop alone would not notice.
  EXPECT_EQ(rows, 600);
}

TEST(TextEscaping, EscapeAndUnescape) {
  std::ostringstream os;
  // Escape puts a backslash before semicolon, comma and backslash and writes a newline as \n; the
  // second call shows CR written as \r while quotes and colons are left alone.
  CICalendarTextValue::Escape(os, "a;b,c\\d\n");
  EXPECT_EQ(os.str(), "a\\;b\\,c\\\\d\\n");
  EXPECT_EQ(CICalendarTextValue::Unescape(os.str()), "a;b,c\\d\n");
  std::ostringstream other;
  CICalendarTextValue::Escape(other, "\r\"quoted\": kept");
  EXPECT_EQ(other.str(), "\\r\"quoted\": kept");

  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\n", "\n"},
      {"\\N", "\n"},           // both spellings of a line break
      {"a\\Nb", "a\nb"},
      {"\\r", "\r"},
      {"\\,\\;\\\\", ",;\\"},
      {"C:\\temp", "C:temp"},  // an unknown escape keeps its character
      {"\\:", ":"},
      {"\\\"", "\""},
      {"end\\", "end"},        // a lone final backslash is dropped
      {"\\\\n", "\\n"},
      {"plain", "plain"},
      {"", ""},
  };
  // Escaped pairs are read left to right, so \\n is a backslash followed by n rather than a line
  // break.
  for (const auto& c : cases) EXPECT_EQ(CICalendarTextValue::Unescape(c.in), c.out) << c.in;
}

TEST(ValueParameter, Rule) {
  // The writer leaves out VALUE when the value has the property's default type and adds it when
  // the text's form differs from that default, so DTSTART:20240101 is a date and gets VALUE=DATE.
  // A VALUE word that is not recognised, such as lower-case date, is ignored and the type is taken
  // from the text. When VALUE is repeated, the first one is used.
  struct Case {
    const char* line;
    const char* written;
  } cases[] = {
      {"DTSTART;VALUE=DATE:20240101", "DTSTART;VALUE=DATE:20240101\r\n"},
      {"DTSTART;VALUE=DATE-TIME:20240101T100000", "DTSTART:20240101T100000\r\n"},
      {"DTSTART:20240101", "DTSTART;VALUE=DATE:20240101\r\n"},
      {"X-CUSTOM;VALUE=INTEGER:5", "X-CUSTOM;VALUE=INTEGER:5\r\n"},  // no default: TEXT is implied
      {"SUMMARY;VALUE=TEXT:hi", "SUMMARY:hi\r\n"},
      {"X-ANY;VALUE=DATE:20240101", "X-ANY;VALUE=DATE:20240101\r\n"},
      {"X-ANY;VALUE=TEXT:a", "X-ANY:a\r\n"},
      {"DTSTART;VALUE=date:20240101T100000", "DTSTART:20240101T100000\r\n"},  // lower case is no word
      {"DTSTART;VALUE=TIME:101010", "DTSTART;VALUE=TIME:101010\r\n"},
      {"GEO:1.5;2.5", "GEO:1.5;2.5\r\n"},
      {"GEO;VALUE=FLOAT:1.5", "GEO;VALUE=FLOAT:1.5\r\n"},
      {"DTSTART;VALUE=DATE;VALUE=PERIOD:20240101", "DTSTART;VALUE=DATE:20240101\r\n"},
  };
  for (const auto& c : cases) {
    CICalendarProperty p;
    ASSERT_TRUE(p.Parse(c.line)) << c.line;
    EXPECT_EQ(p.GetText(), c.written) << c.line;
  }
}

// Every parameter value that the reader accepts comes back from what the writer makes of it.
TEST(Attributes, AcceptedValuesReadBack) {
  // Values with a leading blank, quotes, backslashes or a tab are each parsed, written, and parsed
  // again, and Describe must give the same result both times.
  for (const char* line : {"X;SENT-BY=\" k\":v", "X;P=\"\\\"q\":v", "X;P=\"a\\\"b;c\\\\\":v",
                           "X;P=a\"b:v", "X;P=\"\\ \":v", "X;P=\"\t\":v"}) {
    CICalendarProperty first;
    ASSERT_TRUE(first.Parse(line)) << line;
    const std::string written = first.GetText();
    CICalendarProperty second;
    // GetText ends in CRLF, which is cut off before the second Parse.
    ASSERT_TRUE(second.Parse(written.substr(0, written.size() - 2))) << written;
    EXPECT_EQ(Describe(second), Describe(first)) << line;
  }
}

TEST(Attributes, Generate) {
  // Several values are joined with commas and quoted one by one, so only b;c and d:e get quotes. A
  // quote inside an otherwise plain value stays bare, and a value list that is empty gives just
  // the name followed by an equals sign.
  struct Case {
    CICalendarAttribute attribute;
    const char* text;
  } cases[] = {
      {CICalendarAttribute("CN", "Doe, J"), "CN=\"Doe, J\""},
      {CICalendarAttribute("X", std::vector<std::string>{"a", "b;c", "d:e"}), "X=a,\"b;c\",\"d:e\""},
      {CICalendarAttribute("X", "say \"hi\""), "X=say \"hi\""},
      {CICalendarAttribute("EMPTY", std::vector<std::string>{}), "EMPTY="},
      {CICalendarAttribute("X", "a \"b\" \\c"), "X=a \"b\" \\c"},
      // Values the reader would not give back unquoted are quoted, with \" and \\ inside.
      {CICalendarAttribute("SENT-BY", " k"), "SENT-BY=\" k\""},
      {CICalendarAttribute("X", "\"q"), "X=\"\\\"q\""},
      {CICalendarAttribute("X", "a\"b;c\\"), "X=\"a\\\"b;c\\\\\""},
  };
  for (const auto& c : cases) {
    std::ostringstream os;
    c.attribute.Generate(os);
    EXPECT_EQ(os.str(), c.text);
  }
}
