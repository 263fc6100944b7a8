// The exception family of the SQLite wrapper.
//
// Every failure of a SQLite call made through the wrapper becomes one of these, with a text that names
// the failing operation followed by SQLite's own message and the database file it concerns, so that an
// operator can tell the users database from a log database. The classes are plain values: copyable, thrown
// by value, caught by reference, and safe to pass between threads.
#pragma once

#include <exception>
#include <string>

namespace sqlitepp {

// Root of the family; what() returns the text it was built from.
class SqliteException : public std::exception {
public:
    explicit SqliteException(const std::string& message);
    ~SqliteException() override;
    const char* what() const noexcept override;

private:
    std::string message;
};

// Opening a database file failed.
class ConnectionException : public SqliteException {
public:
    explicit ConnectionException(const std::string& message);
    ~ConnectionException() override;
    const char* what() const noexcept override;
};

// Preparing, executing, binding or stepping a statement failed, or a column index was out of range.
// The code is SQLite's result code of the failed call (25, SQLITE_RANGE, for a column index).
class QueryException : public SqliteException {
public:
    QueryException(const std::string& message, int code);
    ~QueryException() override;
    const char* what() const noexcept override;
    int getCode() const noexcept { return code; }

private:
    int code;
};

// `message` followed by " (file: <path>)", the form in which every error text of the wrapper names its database
// file. An empty path (SQLite's private temporary or in-memory database) adds nothing.
std::string namingDatabaseFile(const std::string& message, const std::string& path);

// The part of an error text before the file that namingDatabaseFile() added: SQLite's own message, for
// readers that look into it.
std::string withoutDatabaseFile(const std::string& text);

}  // namespace sqlitepp
