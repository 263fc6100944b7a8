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

}  // namespace sqlitepp
