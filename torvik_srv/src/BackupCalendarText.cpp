#include "BackupCalendarText.h"

#include <sstream>

#include "CICalendar/CICalendar.h"

namespace Torvik {

const char* const BACKUP_REMOVED_CALENDAR_PROPERTIES[11] = {
    "X-VEZIDIZE-PRIVATE-METHOD", "X-VEZIDIZE-PRIVATE-RURL", "X-VEZIDIZE-PRIVATE-ETAG", "X-VEZIDIZE-SPEAK-TEXT",
    "X-VEZIDIZE-LAST-TRIGGER",   "X-VEZIDIZE-ALARM-STATUS", "PENDING",                 "COMPLETED",
    "DISABLED",                  "X-VEZIDIZE-IDENTITY",     "X-VEZIDIZE-NEEDS-ITIP"};

std::string backupCalendarText(const std::string& stored)
{
    std::istringstream in(stored);
    iCal::CICalendar calendar;
    // The result is not looked at: a calendar refused part-way is backed up with what was read before.
    calendar.Parse(in);
    for (const char* name : BACKUP_REMOVED_CALENDAR_PROPERTIES) calendar.RemoveProperties(name);

    calendar.AddUsedTimezones();
    std::ostringstream out;
    out << "BEGIN:VCALENDAR\r\n";
    calendar.GenerateProperties(out);
    iCal::CICalendar::GenerateDB(out, calendar.GetVTimezones(), false);
    iCal::CICalendar::GenerateDB(out, calendar.GetVEvents(), false);
    iCal::CICalendar::GenerateDB(out, calendar.GetVToDos(), false);
    iCal::CICalendar::GenerateDB(out, calendar.GetVJournals(), false);
    iCal::CICalendar::GenerateDB(out, calendar.GetVFreeBusys(), false);
    out << "END:VCALENDAR\r\n";
    return out.str();
}

}  // namespace Torvik
