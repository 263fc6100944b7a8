// The file behind a SQLite connection, for the error texts of the wrapper.
#pragma once

#include <TorvikDB/SqliteException.h>

#include <sqlite3.h>

#include <string>

namespace sqlitepp {

// The file of the connection's main database as SQLite resolved it (an absolute path); empty for no
// connection and for a temporary or in-memory database.
inline std::string databaseFileOf(sqlite3* db) {
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name ? name : "";
}

// The error text of a failed call on `db`: "<operation> : " and SQLite's message, then the file
// (namingDatabaseFile).
inline std::string errorTextOf(const char* operation, sqlite3* db) {
    return namingDatabaseFile(std::string(operation) + " : " + sqlite3_errmsg(db), databaseFileOf(db));
}

}  // namespace sqlitepp
