#include <TorvikDB/SqliteCursor.h>

#include <TorvikDB/SqliteException.h>
#include <TorvikDB/SqliteStatement.h>

#include "DatabaseFileName.h"

#include <sqlite3.h>

#include <utility>

namespace sqlitepp {

SqliteCursor::SqliteCursor(SqliteStatement& statement, FirstStep firstStep)
    : columnCount(statement.handle() ? sqlite3_column_count(statement.handle()) : 0),
      db(statement.connectionHandle()),
      stmt(statement.handle()),
      firstStep(std::move(firstStep)) {}

SqliteCursor::~SqliteCursor() = default;

bool SqliteCursor::next() {
    // Stepping past the end would start the statement over.
    if (done || !stmt) {
        return false;
    }
    int code = (rowCount == 0 && firstStep) ? firstStep(stmt) : sqlite3_step(stmt);
    return checkResult(code);
}

bool SqliteCursor::checkResult(int code) {
    switch (code) {
    case SQLITE_ROW:
        ++rowCount;
        // The statement may have been prepared again for a schema another program changed meanwhile.
        columnCount = sqlite3_column_count(stmt);
        return true;
    case SQLITE_DONE:
        done = true;
        return false;
    case SQLITE_OK:
        return false;
    default:
        break;
    }
    throw QueryException(errorTextOf("SqliteCursor::checkResult()", db), code);
}

int32_t SqliteCursor::getInt(int index) {
    if (index < 0 || index >= columnCount) {
        throw QueryException("getInt", SQLITE_RANGE);
    }
    return sqlite3_column_int(stmt, index);
}

int64_t SqliteCursor::getInt64(int index) {
    if (index < 0 || index >= columnCount) {
        throw QueryException("getInt64", SQLITE_RANGE);
    }
    return sqlite3_column_int64(stmt, index);
}

std::string SqliteCursor::getString(int index) {
    if (index < 0 || index >= columnCount) {
        throw QueryException("getString", SQLITE_RANGE);
    }
    const unsigned char* text = sqlite3_column_text(stmt, index);
    // A NULL column has no text; an embedded NUL byte ends the text as the readers expect.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::string SqliteCursor::getBytes(int index) {
    if (index < 0 || index >= columnCount) {
        throw QueryException("getBytes", SQLITE_RANGE);
    }
    // A blob is taken as stored; anything else as its text, whose length SQLite reports after making it.
    const void* bytes = sqlite3_column_type(stmt, index) == SQLITE_BLOB
                            ? sqlite3_column_blob(stmt, index)
                            : static_cast<const void*>(sqlite3_column_text(stmt, index));
    const int size = sqlite3_column_bytes(stmt, index);
    if (bytes == nullptr) {
        // NULL, an empty value, or a conversion that ran out of memory.
        if (size == 0 && sqlite3_errcode(db) == SQLITE_NOMEM) throw QueryException("getBytes", SQLITE_NOMEM);
        return std::string();
    }
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

int SqliteCursor::getType(int index) {
    if (index < 0 || index >= columnCount) {
        throw QueryException("getType", SQLITE_RANGE);
    }
    return sqlite3_column_type(stmt, index);
}

}  // namespace sqlitepp
