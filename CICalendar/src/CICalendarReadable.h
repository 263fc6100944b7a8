// Whether the value readers take in the whole of a text, for the values that keep a text they
// could not read (CICalendarUnreadText). Each mirrors what its reader accepts, no more: a text
// the reader takes in whole is written as before, in the canonical form. Internal to the
// library; pure functions, safe from any thread.
#ifndef CICALENDAR_CICALENDARREADABLE_H
#define CICALENDAR_CICALENDARREADABLE_H

#include <string>

namespace iCal {
namespace readable {

// [+-]P, then weeks alone, or days with an optional time part, or a time part; the time part
// is T with hours, minutes and seconds in that order, at least one of them; every number in
// 32 bits.
bool Duration(const std::string& text);
// YYYYMMDD, or YYYYMMDDTHHMMSS with an optional Z.
bool DateTime(const std::string& text);
// Blanks, an optional sign and digits that fit 32 bits, and nothing after them.
bool Integer(const std::string& text);
// A sign and four or six digits.
bool UTCOffset(const std::string& text);
// A date-time, "/", and a duration or a date-time.
bool Period(const std::string& text);

}  // namespace readable
}  // namespace iCal

#endif
