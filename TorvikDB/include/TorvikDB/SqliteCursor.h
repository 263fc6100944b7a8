// Reads the rows of a prepared statement one by one.
//
// The cursor neither owns nor resets the statement; create it after the parameters are bound and destroy
// it before the statement. Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitepp {

class SqliteStatement;

class SqliteCursor {
public:
    // Performs the first step of the statement and returns SQLite's result code. The data-access layer
    // passes one that waits out a busy database; without it the first step is a plain sqlite3_step.
    using FirstStep = std::function<int(sqlite3_stmt*)>;

    explicit SqliteCursor(SqliteStatement& statement, FirstStep firstStep = FirstStep());
    virtual ~SqliteCursor();
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    // Moves to the next row: true when there is one. After SQLite has reported the end it returns false
    // without stepping again. A failing step throws QueryException.
    bool next();

    // Column access on the current row; an index outside [0, columnCount) throws QueryException with
    // code 25. A NULL text reads as the empty string; a text is taken up to its first NUL byte.
    int32_t getInt(int index);
    // The whole 64-bit value, for columns (ids) that other programs may fill beyond 32 bits; the same range
    // check, with the text "getInt64".
    int64_t getInt64(int index);
    std::string getString(int index);
    // Every byte of the value, NUL bytes included: a BLOB as stored, any other value as its text (in the
    // database's encoding); NULL reads as the empty string. The same range check, with the text "getBytes".
    std::string getBytes(int index);
    // SQLite's own type of the value in the current row: SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB
    // or SQLITE_NULL, as stored (a column without a declared type keeps whatever it was given). The same range
    // check, with the text "getType". REQUIRES: asked before any other read of that column in this row, since
    // reading a value as another type may convert it.
    int getType(int index);

    bool isDone() const { return done; }
    int32_t getRowCount() const { return rowCount; }
    // Taken at creation and again with every row (the statement may have been prepared anew meanwhile).
    int32_t getColumnCount() const { return columnCount; }

private:
    bool checkResult(int code);

    bool done = false;
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    sqlite3* db;
    sqlite3_stmt* stmt;
    FirstStep firstStep;
};

}  // namespace sqlitepp
