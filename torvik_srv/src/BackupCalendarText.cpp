#include "BackupCalendarText.h"

#include <istream>
#include <ostream>
#include <streambuf>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarTextSink.h"

namespace Torvik {

const char* const BACKUP_REMOVED_CALENDAR_PROPERTIES[11] = {
    "X-VEZIDIZE-PRIVATE-METHOD", "X-VEZIDIZE-PRIVATE-RURL", "X-VEZIDIZE-PRIVATE-ETAG", "X-VEZIDIZE-SPEAK-TEXT",
    "X-VEZIDIZE-LAST-TRIGGER",   "X-VEZIDIZE-ALARM-STATUS", "PENDING",                 "COMPLETED",
    "DISABLED",                  "X-VEZIDIZE-IDENTITY",     "X-VEZIDIZE-NEEDS-ITIP"};

namespace {

// Reads the stored text where it lies. A string stream would first copy it, and a stored
// calendar can be tens of megabytes.
class TextReader : public std::streambuf {
 public:
  explicit TextReader(const std::string& text) {
    char* begin = const_cast<char*>(text.data());  // only ever read: no put area, no putback
    setg(begin, begin, begin + text.size());
  }

 protected:
  // Putting back a byte that differs from the one read would write into the text.
  int_type pbackfail(int_type) override { return traits_type::eof(); }
};

// CICalendar::GenerateDB with forCache false, destroying each component once it is written:
// the calendar is not used again.
void writeAndRelease(std::ostream& out, iCal::CICalendarComponentDB& db)
{
    db.RemoveAll([&out](iCal::CICalendarComponent& component) { component.Generate(out, false); });
}

}  // namespace

std::string backupCalendarText(const std::string& stored, bool* readAsCalendar)
{
    TextReader reader(stored);
    std::istream in(&reader);
    // A failure inside a stream (memory, mostly) would only mark it bad: reading would stop
    // and the backup go on with part of the calendar. It throws instead, and so reaches the
    // backup job, which records the user's failure.
    in.exceptions(std::ios::badbit);
    iCal::CICalendar calendar;
    // Each component is written as soon as it is read and kept as that text: the objects of a
    // large calendar would take about ten times its size, and writing them later, in key
    // order, would fetch each one back from main memory.
    calendar.SetKeepComponentsAsText(true);
    // A calendar refused part-way, or not read to its end, is written with what was read; the
    // caller decides what to keep.
    bool whole = false;
    calendar.Parse(in, &whole);
    if (readAsCalendar) *readAsCalendar = whole;
    for (const char* name : BACKUP_REMOVED_CALENDAR_PROPERTIES) calendar.RemoveProperties(name);

    calendar.AddUsedTimezones();
    std::string text;
    // A backup is about as long as the stored text; room reserved and not written to costs no
    // memory in use, and it spares the copies of a doubling buffer.
    text.reserve(stored.size() + stored.size() / 8 + 4096);
    // Appended to the text that becomes the result as it is.
    iCal::CICalendarTextSink writer(text);
    std::ostream out(&writer);
    out.exceptions(std::ios::badbit | std::ios::failbit);
    out << "BEGIN:VCALENDAR\r\n";
    calendar.GenerateProperties(out);
    writeAndRelease(out, calendar.GetVTimezones());
    writeAndRelease(out, calendar.GetVEvents());
    writeAndRelease(out, calendar.GetVToDos());
    writeAndRelease(out, calendar.GetVJournals());
    writeAndRelease(out, calendar.GetVFreeBusys());
    out << "END:VCALENDAR\r\n";
    return text;
}

}  // namespace Torvik
