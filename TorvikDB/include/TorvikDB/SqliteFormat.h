// SQLite's printf-style statement building.
//
// Stateless and safe to call from any thread.
#pragma once

#include <string>

namespace sqlitepp {

// Formats with SQLite's own format language ("%q" doubles single quotes, "%Q" also quotes and maps a null
// pointer to NULL). Throws SqliteException "A malloc() failed" when SQLite has no memory for the text.
// (No printf format attribute: the compiler would reject SQLite's own conversions.)
std::string mprintf(const char* format, ...);

}  // namespace sqlitepp
