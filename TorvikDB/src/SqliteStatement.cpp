/*
 * Owns one prepared statement and binds parameters to it; a bind that does not return SQLITE_OK
 * becomes a QueryException carrying SQLite's message and the database file.
 */
#include <TorvikDB/SqliteStatement.h>

#include <TorvikDB/SqliteException.h>

#include "DatabaseFileName.h"

#include <sqlite3.h>

#include <cstring>

namespace sqlitepp {

SqliteStatement::SqliteStatement(const std::string& sql, sqlite3_stmt* stmt, sqlite3* db)
    : sql(sql), stmt(stmt), db(db) {}

// Only the statement is finalized; the connection handle is not closed here.
SqliteStatement::~SqliteStatement() {
    if (stmt) {
        sqlite3_finalize(stmt);
    }
}

void SqliteStatement::checkResult(int code) {
    if (code != SQLITE_OK) {
        throw QueryException(errorTextOf("SqliteStatement::checkResult()", db), code);
    }
}

void SqliteStatement::bindInt(int index, int value) { checkResult(sqlite3_bind_int(stmt, index, value)); }

void SqliteStatement::bindText(int index, const std::string& text) {
    // Bound up to the first NUL byte, like every other text the companion programs write.
    const char* bytes = text.c_str();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away after the call.
    checkResult(sqlite3_bind_text(stmt, index, bytes, static_cast<int>(std::strlen(bytes)), SQLITE_TRANSIENT));
}

void SqliteStatement::bindNull(int index) { checkResult(sqlite3_bind_null(stmt, index)); }

}  // namespace sqlitepp
