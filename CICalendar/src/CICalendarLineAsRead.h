// What other iCalendar readers make of one content line, to tell whether the line the library
// writes for a property is read as the line it was read from. Those readers compare property
// and parameter names in any letter case, take the value type from the name (or the VALUE
// parameter), split the values of a comma list only at commas without a backslash, unescape
// TEXT, and read an unquoted parameter value up to the next ",", ";" or ":" with its blanks.
// The library names properties byte for byte and reads some lines otherwise (a lower-case
// "rrule" is TEXT to it, and written with its ";" escaped), so a line it writes back can read
// differently there although it reads the same here.
//
// Internal to the library; pure functions, safe from any thread.
#ifndef CICALENDAR_CICALENDARLINEASREAD_H
#define CICALENDAR_CICALENDARLINEASREAD_H

#include <string>

namespace iCal {
namespace asread {

// Whether other readers read the logical (unfolded) line `written` as they read `stored`: the
// same name, the same parameters (in any order of names, the values of each in their order;
// a VALUE parameter naming the type the name has anyway counts as none), and the same value as
// the type reads it (TEXT unescaped, list items one by one, a RECUR rule as its parts in any
// order, any other type byte for byte). A line either of them cannot take apart reads alike
// only when the two are equal byte for byte.
bool ReadAlike(const std::string& stored, const std::string& written);

}  // namespace asread
}  // namespace iCal

#endif  // CICALENDAR_CICALENDARLINEASREAD_H
