// What a backup conversion leaves on the heap once it has returned: the texts that the library
// keeps per thread between calls stay small, however large the components of the calendar were,
// so a service that once backed up a calendar with a description of many megabytes does not
// hold that much for the rest of its life.
#include <gtest/gtest.h>

#include <string>

#include "BackupCalendarText.h"
#include "CICalendar/tests/GrowthTestSupport.h"

namespace {

std::string CalendarWithDescription(std::size_t bytes, char fill) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Scratch//Test//EN\r\nBEGIN:VEVENT\r\nUID:large\r\n"
           "DESCRIPTION:" + std::string(bytes, fill) + "\r\nEND:VEVENT\r\nBEGIN:VTODO\r\nUID:value\r\n"
           "X-LONG;VALUE=INTEGER:" + std::string(bytes, '7') + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

TEST(BackupScratch, NothingOfALargeCalendarStaysAfterItsBackup) {
    // Whatever the library sets up once (tables, a first small calendar) is there before.
    Torvik::backupCalendarText(CalendarWithDescription(1000, 's'));
    const std::string large = CalendarWithDescription(8u << 20, 'l');
    const std::size_t before = iCalTest::HeapBytesInUse();
    const std::size_t written = Torvik::backupCalendarText(large).size();
    const std::size_t after = iCalTest::HeapBytesInUse();
    EXPECT_GT(written, large.size());
    EXPECT_LT(after > before ? after - before : 0, std::size_t(1) << 20)
        << "held after the backup of " << large.size() << " bytes";
}

}  // namespace
