/*
 * Formats text through SQLite's printf, whose %q doubles single quotes for SQL literals, and
 * returns it as an owned std::string.
 */
#include <TorvikDB/SqliteFormat.h>

#include <TorvikDB/SqliteException.h>

#include <sqlite3.h>

#include <cstdarg>

namespace sqlitepp {

std::string mprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = sqlite3_vmprintf(format, args);
    va_end(args);
    // A null buffer means the allocation failed.
    if (!text) {
        throw SqliteException("A malloc() failed");
    }
    std::string result(text);
    sqlite3_free(text);
    return result;
}

}  // namespace sqlitepp
