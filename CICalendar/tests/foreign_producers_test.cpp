// Calendars written by other producers: what the backup writes of them keeps every value they
// hold, and the other readers (Python's icalendar, and libical where its Python binding is
// installed) read from the backup what they read from the text it was made from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponent.h"
#include "CICalendar/CICalendarProperty.h"
#include "CICalendarTestSupport.h"
#include "CalendarTestSupport.h"

using iCal::CICalendar;
using iCal::CICalendarProperty;

namespace {

struct ForeignCase {
  const char* name;
  std::string text;
  // Lines the backup must hold, and texts it must not.
  std::vector<std::string> holds;
  std::vector<std::string> lacks = {};
  // Whether the peers' reading of the text is what they must read from the backup; when not,
  // they need only read the backup.
  bool peersReadTheText = true;
};

std::string Calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Producer//EN\r\n" + body + "END:VCALENDAR\r\n";
}

std::string Event(const std::string& uid, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

const std::vector<ForeignCase>& Cases() {
  static const std::vector<ForeignCase> cases = {
      {"years before 1000 in events",
       Calendar(Event("early", "DTSTART:00010101T000000\r\nEXDATE:09990101T000000\r\nRDATE:00500101T000000\r\n"
                               "RRULE:FREQ=YEARLY;UNTIL=09990101T000000Z\r\n")),
       {"DTSTART:00010101T000000\r\n", "EXDATE:09990101T000000\r\n", "RDATE:00500101T000000\r\n",
        "UNTIL=09990101T000000Z"}},
      {"years before 1000",
       Calendar("BEGIN:VTIMEZONE\r\nTZID:Foreign/Early\r\nBEGIN:STANDARD\r\nDTSTART:00010101T000000\r\n"
                "TZOFFSETFROM:+0053\r\nTZOFFSETTO:+0100\r\nTZNAME:LMT\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                "DTSTART:00010325T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
                "END:VTIMEZONE\r\n" +
                Event("early", "DTSTART:00010101T000000\r\nEXDATE:09990101T000000\r\nRDATE:00500101T000000\r\n"
                               "RRULE:FREQ=YEARLY;UNTIL=09990101T000000Z\r\n") +
                Event("dates", "DTSTART;VALUE=DATE:09990101\r\nRDATE;VALUE=PERIOD:09990101T000000Z/PT1H\r\n")),
       {"DTSTART:00010101T000000\r\n", "DTSTART:00010325T020000\r\n", "EXDATE:09990101T000000\r\n",
        "RDATE:00500101T000000\r\n", "UNTIL=09990101T000000Z", "DTSTART;VALUE=DATE:09990101\r\n",
        "RDATE;VALUE=PERIOD:09990101T000000Z/PT1H\r\n"}},
      {"date and date-time texts outside the standard form",
       Calendar(Event("odd", "DTSTART:20200101T100000Z\r\nDTEND:2020-01-01T11:00:00Z\r\n"
                             "RECURRENCE-ID:tomorrow-at-noon\r\nEXDATE:20200102T100000Z,2020-01-03\r\n") +
                Event("wide", "DTSTART:19970701T100000Z\r\nDTEND:19970701T1100000Z\r\nCREATED:19970324T1200Z\r\n")),
       {"DTEND:2020-01-01T11:00:00Z\r\n", "RECURRENCE-ID:tomorrow-at-noon\r\n",
        "EXDATE:20200102T100000Z,2020-01-03\r\n", "DTEND:19970701T1100000Z\r\n", "CREATED:19970324T1200Z\r\n"},
       {"VALUE=DATE"}},
      {"a UTC offset beyond what the type writes",
       Calendar("BEGIN:VTIMEZONE\r\nTZID:Foreign/Wide\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+999999\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"),
       {"TZOFFSETTO:+999999\r\n"},
       {"+1004039"}},
      {"begin and end lines in other cases and with trailing blanks",
       "begin:vcalendar\r\nVERSION:2.0\r\nBegin:VEvent\r\nUID:one\r\nSUMMARY:first\r\nEnd:VEVENT\r\n"
       "BEGIN:VEVENT \r\nUID:two\r\nSUMMARY:second\r\nBEGIN:valarm\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n"
       "TRIGGER:-PT5M\r\nend:valarm\t\r\nEND:VEVENT \r\nBEGIN:VTODO\r\nUID:three\r\nEND:VTODO\t \r\n"
       "end:vcalendar\r\n",
       {"UID:one\r\n", "UID:two\r\n", "UID:three\r\n", "BEGIN:VALARM\r\n"}},
      {"byte-order mark", "\xEF\xBB\xBF" + Calendar(Event("bom", "SUMMARY:after a mark\r\n")),
       {"UID:bom\r\n", "SUMMARY:after a mark\r\n"}},
      {"components of unknown kinds",
       Calendar("BEGIN:VAVAILABILITY\r\nUID:avail\r\nDTSTART:20240101T090000Z\r\nBEGIN:AVAILABLE\r\n"
                "UID:slot\r\nDTSTART:20240101T090000Z\r\nDTEND:20240101T170000Z\r\nEND:AVAILABLE\r\n"
                "END:VAVAILABILITY\r\n" +
                Event("host", "SUMMARY:meeting\r\nBEGIN:VLOCATION\r\nUID:room\r\nNAME:Room 1\r\nEND:VLOCATION\r\n"
                              "BEGIN:PARTICIPANT\r\nUID:guest\r\nSUMMARY:guest\r\nPARTICIPANT-TYPE:SPEAKER\r\n"
                              "BEGIN:VLOCATION\r\nUID:home\r\nEND:VLOCATION\r\nEND:PARTICIPANT\r\n"
                              "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:soon\r\nTRIGGER:-PT5M\r\n"
                              "BEGIN:X-ALARM-NOTE\r\nX-NOTE:inside an alarm\r\nEND:X-ALARM-NOTE\r\nEND:VALARM\r\n") +
                "BEGIN:X-VENDOR-SETTINGS\r\nVERSION:3\r\nX-FOLD:" + std::string(90, 'f') +
                "\r\nEND:X-VENDOR-SETTINGS\r\n" + Event("later", "SUMMARY:after the vendor block\r\n")),
       {"BEGIN:VAVAILABILITY\r\n", "UID:slot\r\n", "BEGIN:VLOCATION\r\nUID:room\r\n", "UID:guest\r\n",
        "BEGIN:X-ALARM-NOTE\r\n", "BEGIN:X-VENDOR-SETTINGS\r\nVERSION:3\r\n", "UID:later\r\n"}},
      // Neither peer reads this text whole; they read its backup. The begin line that nothing
      // closes is dropped, and what follows it is read where it stands.
      {"an unknown component whose end never comes holds nothing",
       Calendar(Event("open", "BEGIN:X-UNCLOSED\r\nX-A:1\r\n") + Event("next", "")),
       {"UID:open\r\nX-A:1\r\nEND:VEVENT\r\n", "UID:next\r\n"}, {"X-UNCLOSED"}, false},
      // Both peers read the components after such a begin line where they stand, and end the
      // unknown one at the next end line, whatever its name.
      {"a begin line that a tab line continues",
       Calendar("BEGIN:VTODO\r\n\tX\r\nUID:todo\r\nDTSTAMP:20240101T000000Z\r\nEND:VTODO\r\n" +
                Event("after", "SUMMARY:after the todo\r\n") + Event("last", "")),
       {"BEGIN:VTODOX\r\nUID:todo\r\nDTSTAMP:20240101T000000Z\r\nEND:VTODOX\r\n",
        "BEGIN:VEVENT\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:after the todo\r\nUID:after\r\nEND:VEVENT\r\n",
        "UID:last\r\n"}},
      {"a stray begin line of an unknown kind",
       Calendar(Event("first", "") + "BEGIN:X-FOO\r\n" + Event("second", "") +
                "BEGIN:VTODO\r\nUID:todo\r\nDTSTAMP:20240101T000000Z\r\nEND:VTODO\r\n" + Event("third", "")),
       {"BEGIN:VEVENT\r\nDTSTAMP:20240101T000000Z\r\nUID:second\r\nEND:VEVENT\r\n",
        "BEGIN:VTODO\r\nDTSTAMP:20240101T000000Z\r\nUID:todo\r\nEND:VTODO\r\n", "UID:third\r\n"},
       {"X-FOO"}, false},
      {"a closed unknown component inside one that is never closed",
       Calendar("BEGIN:X-OUTER\r\nX-A:1\r\nBEGIN:X-INNER\r\nX-B:2\r\nEND:X-INNER\r\n" + Event("kept", "")),
       {"BEGIN:X-INNER\r\nX-B:2\r\nEND:X-INNER\r\n", "UID:kept\r\n"}, {"X-OUTER"}, false},
      // A line that starts with white space after an empty one is the property it holds, as
      // libical reads it; Python's icalendar folds it into the line before the empty one, which
      // no backup that reads back as itself can write.
      {"lines starting with white space after an empty line",
       Calendar(Event("blank", "\r\n\tX-TAB:y\r\n\r\n X-SPACE:z\r\nBEGIN:X-BLOCK\r\nX-A:1\r\n\r\n\tX-B:2\r\n"
                               "END:X-BLOCK\r\n")),
       {"X-TAB:y\r\n", "X-SPACE:z\r\n", "BEGIN:X-BLOCK\r\nX-A:1\r\nX-B:2\r\nEND:X-BLOCK\r\n"}, {"\n\t", "\n "},
       false},
      {"parameter values",
       Calendar(Event("params", "DTSTART:20240101T100000Z\r\nATTENDEE;CN=\"\";ROLE=:mailto:a@example.com\r\n"
                                "ATTACH;X-FILENAME=\"C:\\dir\\file.txt\":https://example.com/f\r\n"
                                "X-PATH;X-DIR=\"C:\\dir\\\":v\r\n"
                                "X-OWN;X-Q=\"say \\\"hi\\\"; \\\\ok\":v\r\n")),
       {"ATTENDEE;CN=\"\";ROLE=:mailto:a@example.com\r\n",
        "ATTACH;X-FILENAME=\"C:\\dir\\file.txt\":https://example.com/f\r\n", "X-PATH;X-DIR=",
        // What the library writes itself reads and writes as before.
        "X-OWN;X-Q=\"say \\\"hi\\\"; \\\\ok\":v\r\n"}},
      // Quoted values that would read otherwise without their quotes keep them.
      {"quoted parameter values ending in a backslash or empty",
       Calendar(Event("quoted", "ATTENDEE;CN=\"dir\\\";ROLE=CHAIR:mailto:a@example.org\r\n"
                                "X-NOTE;X-P=\"ends\\\":text\r\nX-LIST;X-A=\"\",b:text\r\n"
                                "X-PLAIN;X-A=,b;X-B=:text\r\n")),
       {"ATTENDEE;CN=\"dir\\\";ROLE=CHAIR:mailto:a@example.org\r\n", "X-NOTE;X-P=\"ends\\\":text\r\n",
        "X-LIST;X-A=\"\",b:text\r\n", "X-PLAIN;X-A=,b;X-B=:text\r\n"}},
      {"free-busy without UID",
       Calendar("BEGIN:VFREEBUSY\r\nDTSTART:20240101T000000Z\r\nFREEBUSY:20240101T100000Z/PT1H\r\nEND:VFREEBUSY\r\n"
                "BEGIN:VFREEBUSY\r\nUID:\r\nDTSTART:20240102T000000Z\r\nFREEBUSY:20240102T100000Z/PT1H\r\n"
                "END:VFREEBUSY\r\nBEGIN:VFREEBUSY\r\nDTSTART:20240103T000000Z\r\nEND:VFREEBUSY\r\n"),
       {"FREEBUSY:20240101T100000Z/PT1H\r\n", "FREEBUSY:20240102T100000Z/PT1H\r\n",
        "DTSTART:20240103T000000Z\r\n"}},
  };
  return cases;
}

// What the backup job writes: the components kept as their written text as they are read.
std::string Backup(const std::string& text) {
  CICalendar calendar;
  calendar.SetKeepComponentsAsText(true);
  iCalTest::ParseText(calendar, text);
  return iCalTest::Written(calendar);
}

std::string ReadNormallyAndWrite(const std::string& text, bool forCache) {
  CICalendar calendar;
  iCalTest::ParseText(calendar, text);
  std::ostringstream out;
  calendar.Generate(out, forCache);
  return out.str();
}

// Lines that begin with `what`.
std::size_t CountLines(const std::string& text, const std::string& what) {
  std::size_t n = text.compare(0, what.size(), what) == 0 ? 1 : 0;
  const std::string after = "\n" + what;
  for (std::size_t at = text.find(after); at != std::string::npos; at = text.find(after, at + 1)) ++n;
  return n;
}

// Reads the files of the table (name, the text, its backup) with each peer and prints DIFF
// when a peer reads other values from the backup than from the text, UNREADABLE when it
// cannot read the backup of a text it reads, and PEERS with the peers found.
const char kPeers[] = R"PY(
import sys, icalendar
try:
    import gi
    gi.require_version('ICalGLib', '3.0')
    from gi.repository import ICalGLib
except Exception:
    ICalGLib = None
print('PEERS icalendar' + (' libical' if ICalGLib else ''))

SKIPPED_AT_TOP = ('PRODID', 'VERSION', 'CALSCALE')

def pyvalue(v):
    try:
        return v.to_ical().decode('utf-8', 'replace')
    except Exception:
        return repr(v)

def pydump(comp, top):
    items = []
    for name, value in comp.items():
        if top and name in SKIPPED_AT_TOP: continue
        for v in (value if isinstance(value, list) else [value]):
            params = tuple(sorted((k, str(p)) for k, p in getattr(v, 'params', {}).items()))
            items.append(('P', name, params, pyvalue(v)))
    for e in getattr(comp, 'errors', []):
        items.append(('E', repr(e)))
    for sub in comp.subcomponents:
        items.append(('C', sub.name.strip(), pydump(sub, False)))
    return tuple(sorted(items, key=repr))

def python_reads(data):
    return tuple(sorted((pydump(c, c.name == 'VCALENDAR') for c in
                         icalendar.Calendar.from_ical(data, multiple=True)), key=repr))

def split_line(line):
    # name, parameters and value of a content line, quotes respected.
    parts, cur, quoted, value = [], '', False, None
    for i, ch in enumerate(line):
        if ch == '"': quoted = not quoted
        if not quoted and ch == ':':
            parts.append(cur); value = line[i + 1:]; break
        if not quoted and ch == ';':
            parts.append(cur); cur = ''; continue
        cur += ch
    return (parts[0].upper(), tuple(sorted(parts[1:])), value)

def text_tree(text):
    lines = text.replace('\r\n', '\n').replace('\n ', '').replace('\n\t', '').split('\n')
    stack = [('', [])]
    for line in lines:
        if not line: continue
        upper = line.upper()
        if upper.startswith('BEGIN:'):
            stack.append((upper[6:].strip(), []))
        elif upper.startswith('END:') and len(stack) > 1:
            name, items = stack.pop()
            stack[-1][1].append(('C', name, tuple(sorted(items, key=repr))))
        else:
            name, params, value = split_line(line)
            if stack[-1][0] == 'VCALENDAR' and name in SKIPPED_AT_TOP: continue
            stack[-1][1].append(('P', name, params, value))
    return tuple(sorted(stack[0][1], key=repr))

def libical_reads(data):
    component = ICalGLib.Component.new_from_string(data.decode('utf-8', 'replace'))
    if component is None: raise ValueError('nothing read')
    return text_tree(component.as_ical_string())

peers = [('icalendar', python_reads)] + ([('libical', libical_reads)] if ICalGLib else [])
for row in open(sys.argv[1]):
    name, compare, original, backup = row.rstrip('\n').split('|')
    for peer, reads in peers:
        if compare == '0':
            try:
                reads(open(backup, 'rb').read())
                print('READ', peer, name)
            except Exception as e:
                print('UNREADABLE', peer, name, e)
            continue
        try:
            expected = reads(open(original, 'rb').read())
        except Exception as e:
            print('SKIP', peer, name, e)
            continue
        try:
            got = reads(open(backup, 'rb').read())
        except Exception as e:
            print('UNREADABLE', peer, name, e)
            continue
        if got != expected:
            print('DIFF', peer, name)
            print('  text:  ', expected)
            print('  backup:', got)
        else:
            print('SAME', peer, name)
)PY";

}  // namespace

// Each case loses or corrupts nothing in the backup: the lines it must hold are there, and the
// reader that keeps components as text writes what a normal read writes (with and without the
// cache texts), so the backup job and every other writer agree.
TEST(ForeignProducers, BackupHoldsWhatWasStored) {
  for (const ForeignCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string backup = Backup(c.text);
    for (const std::string& line : c.holds) EXPECT_NE(backup.find(line), std::string::npos) << line << "\n" << backup;
    for (const std::string& text : c.lacks) EXPECT_EQ(backup.find(text), std::string::npos) << text << "\n" << backup;
    EXPECT_EQ(CountLines(backup, "BEGIN:"), CountLines(backup, "END:")) << backup;
    EXPECT_EQ(backup, ReadNormallyAndWrite(c.text, false));
    CICalendar kept;
    kept.SetKeepComponentsAsText(true);
    iCalTest::ParseText(kept, c.text);
    std::ostringstream keptForCache;
    kept.Generate(keptForCache, true);
    EXPECT_EQ(keptForCache.str(), ReadNormallyAndWrite(c.text, true));
    // A backup read again writes itself.
    EXPECT_EQ(Backup(backup), backup);
  }
}

// Python's icalendar, and libical where installed, read from the backup of each case the
// values they read from its text.
TEST(ForeignProducers, OtherReadersReadTheBackupAsTheText) {
  char tmp[] = "/tmp/ical_foreignXXXXXX";
  ASSERT_NE(mkdtemp(tmp), nullptr);
  const std::string dir = tmp;
  std::ostringstream table;
  std::vector<std::string> files;
  int index = 0;
  for (const ForeignCase& c : Cases()) {
    const std::string original = dir + "/" + std::to_string(index) + ".ics";
    const std::string backup = dir + "/" + std::to_string(index) + ".backup.ics";
    ++index;
    std::ofstream(original, std::ios::binary) << c.text;
    std::ofstream(backup, std::ios::binary) << Backup(c.text);
    files.push_back(original);
    files.push_back(backup);
    table << c.name << "|" << (c.peersReadTheText ? 1 : 0) << "|" << original << "|" << backup << "\n";
  }
  const std::string tablePath = dir + "/table.txt";
  std::ofstream(tablePath) << table.str();
  const std::string scriptPath = dir + "/peers.py";
  std::ofstream(scriptPath) << kPeers;
  bool ok = false;
  const std::string output =
      iCalTest::RunPython("import runpy, sys\nsys.argv = ['peers', '" + tablePath + "']\nrunpy.run_path('" +
                              scriptPath + "', run_name='__main__')\n",
                          ok);
  for (const std::string& file : files) std::remove(file.c_str());
  std::remove(tablePath.c_str());
  std::remove(scriptPath.c_str());
  rmdir(dir.c_str());
  ASSERT_TRUE(ok) << "the system's Python with icalendar is needed\n" << output;
  EXPECT_EQ(output.find("DIFF"), std::string::npos) << output;
  EXPECT_EQ(output.find("UNREADABLE"), std::string::npos) << output;
  // At least one peer reads each case's text and its backup alike (Python's icalendar reads
  // neither a byte-order mark nor a UTC offset of 100 hours; libical neither).
  for (const ForeignCase& c : Cases()) {
    const std::string done = c.peersReadTheText ? "SAME " : "READ ";
    EXPECT_TRUE(output.find(done + "icalendar " + c.name + "\n") != std::string::npos ||
                output.find(done + "libical " + c.name + "\n") != std::string::npos)
        << c.name << "\n" << output;
  }
  std::cout << output;
}

// A parameter value the library wrote itself reads back as it was, whatever it holds; one read
// from another producer's quotes with backslashes that escape nothing is written so that the
// library reads it back the same.
TEST(ForeignProducers, QuotedParameterValuesReadBackAsRead) {
  struct Case {
    const char* line;
    const char* value;    // of the first parameter
    const char* written;  // the whole line written back
  } cases[] = {
      {"X;P=\"C:\\dir\\file.txt\":v", "C:\\dir\\file.txt", "X;P=\"C:\\dir\\file.txt\":v\r\n"},
      // A final backslash stays single where the line still reads back the same.
      {"X;P=\"C:\\dir\\\":v", "C:\\dir\\", "X;P=\"C:\\dir\\\":v\r\n"},
      {"X;P=\"C:\\dir\\\";Q=\"a;b\":v", "C:\\dir\\", "X;P=\"C:\\dir\\\";Q=\"a;b\":v\r\n"},
      // Here it would not: single, the value would run on to the quote before ",x".
      {"X;P=\"C:\\dir\\\\\";Q=\",x\":v", "C:\\dir\\", "X;P=\"C:\\dir\\\\\";Q=\",x\":v\r\n"},
      {"X;P=\"a\\\\b;c\":v", "a\\b;c", "X;P=\"a\\\\b;c\":v\r\n"},
      {"X;P=\"a\\\"b;c\\\\\":v", "a\"b;c\\", "X;P=\"a\\\"b;c\\\\\":v\r\n"},
      {"X;P=\"\\x:\\\\\":v", "\\x:\\", "X;P=\"\\x:\\\":v\r\n"},
      {"X;P=\"\":v", "", "X;P=\"\":v\r\n"},
      {"X;P=\"\",b:v", "", "X;P=\"\",b:v\r\n"},
      {"X;P=\"dir\\\";Q=CHAIR:v", "dir\\", "X;P=\"dir\\\";Q=CHAIR:v\r\n"},
  };
  for (const auto& c : cases) {
    CICalendarProperty first;
    ASSERT_TRUE(first.Parse(c.line)) << c.line;
    EXPECT_EQ(first.GetAttributeValue("P"), c.value) << c.line;
    const std::string written = first.GetText();
    EXPECT_EQ(written, c.written) << c.line;
    CICalendarProperty second;
    ASSERT_TRUE(second.Parse(written.substr(0, written.size() - 2))) << written;
    EXPECT_EQ(second.GetAttributeValue("P"), c.value) << written;
    EXPECT_EQ(second.GetText(), written);
  }
}

// Components of unknown kinds in awkward shapes: what is written nests, reads back to itself,
// and holds what the shape holds.
TEST(ForeignProducers, UnknownComponentsNestAndWriteBackStably) {
  struct Case {
    const char* name;
    std::string body;      // inside VCALENDAR
    std::string expected;  // the written text after the calendar's own three properties
  } cases[] = {
      {"a line after an empty one starting with blanks", "BEGIN:X-A\r\nX-B:1\r\n\r\n  X-C:2\r\nEND:X-A\r\n",
       "BEGIN:X-A\r\nX-B:1\r\nX-C:2\r\nEND:X-A\r\n"},
      {"the same name nested", "BEGIN:X-A\r\nBEGIN:x-a\r\nX-B:1\r\nEND:X-A\r\nX-C:2\r\nend:x-a \r\n",
       "BEGIN:X-A\r\nBEGIN:X-A\r\nX-B:1\r\nEND:X-A\r\nX-C:2\r\nEND:X-A\r\n"},
      {"stray end lines and unreadable lines dropped",
       "BEGIN:X-A\r\nEND:X-OTHER\r\nno colon\r\nBEGIN;X=1:X-B\r\nX-B:1\r\nEND:X-A\r\n",
       "BEGIN:X-A\r\nX-B:1\r\nEND:X-A\r\n"},
      {"an end further out closes the inner ones", "BEGIN:X-A\r\nBEGIN:X-B\r\nX-B:1\r\nEND:X-A\r\n",
       "BEGIN:X-A\r\nBEGIN:X-B\r\nX-B:1\r\nEND:X-B\r\nEND:X-A\r\n"},
      {"a block that the calendar's end closes holds nothing", "BEGIN:X-A\r\nBEGIN:VEVENT\r\nUID:inside\r\nEND:VEVENT\r\n",
       "BEGIN:VEVENT\r\nUID:inside\r\nEND:VEVENT\r\n"},
      {"blocks that the calendar's end closes, nested",
       "BEGIN:X-A\r\nBEGIN:X-B\r\nBEGIN:X-C\r\nX-C:1\r\nEND:X-C\r\nEND:X-D\r\nBEGIN:VTODO\r\nUID:t\r\n"
       "BEGIN:X-E\r\nEND:VTODO\r\n",
       "BEGIN:X-C\r\nX-C:1\r\nEND:X-C\r\nBEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\n"},
      {"a line starting with a tab after an empty one", "BEGIN:X-A\r\nX-B:1\r\n\r\n\tX-C:2\r\nEND:X-A\r\n",
       "BEGIN:X-A\r\nX-B:1\r\nX-C:2\r\nEND:X-A\r\n"},
      {"a name that is no component name opens nothing", "BEGIN:X A\r\nX-B:1\r\nEND:X A\r\n", "X-B:1\r\n"},
  };
  const std::string head =
      "BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\nPRODID:-//Torvik//Torvik Calendar Backup//EN\r\nVERSION:2.0\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string backup = Backup("BEGIN:VCALENDAR\r\n" + c.body + "END:VCALENDAR\r\n");
    EXPECT_EQ(backup, head + c.expected + "END:VCALENDAR\r\n");
    EXPECT_EQ(Backup(backup), backup);
  }
}
