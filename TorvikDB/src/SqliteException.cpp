/*
 * Exception types of the SQLite wrapper, each carrying a fixed message, with QueryException adding
 * SQLite's result code, and a pair of helpers that appends a database file to a message and strips
 * it off again.
 */
#include <TorvikDB/SqliteException.h>

namespace sqlitepp {

SqliteException::SqliteException(const std::string& message) : message(message) {}
SqliteException::~SqliteException() = default;
const char* SqliteException::what() const noexcept { return message.c_str(); }

ConnectionException::ConnectionException(const std::string& message) : SqliteException(message) {}
ConnectionException::~ConnectionException() = default;
const char* ConnectionException::what() const noexcept { return SqliteException::what(); }

QueryException::QueryException(const std::string& message, int code) : SqliteException(message), code(code) {}
QueryException::~QueryException() = default;
const char* QueryException::what() const noexcept { return SqliteException::what(); }

namespace {
const char* const FILE_OPENING = " (file: ";
}  // namespace

// An empty path leaves the message as it is; otherwise "msg" with "/a/b" becomes "msg (file:
// /a/b)".
std::string namingDatabaseFile(const std::string& message, const std::string& path) {
    if (path.empty()) {
        return message;
    }
    return message + FILE_OPENING + path + ")";
}

std::string withoutDatabaseFile(const std::string& text) {
    // The first one: SQLite's messages never hold the opening, a path might.
    return text.substr(0, text.find(FILE_OPENING));
}

}  // namespace sqlitepp
