// A prepared SQLite statement.
//
// The statement owns SQLite's statement handle and finalizes it when destroyed; it refers to, but does not
// own, the connection handle it was prepared on, so it must be destroyed before its connection is closed.
// Not thread-safe: used by the thread that uses its connection.
#pragma once

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitepp {

class SqliteStatement {
public:
    // Takes over `stmt`, prepared from `sql` on `db`.
    SqliteStatement(const std::string& sql, sqlite3_stmt* stmt, sqlite3* db);
    virtual ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // 0 does nothing; any other code throws QueryException with the connection's error message. The step
    // results 100 and 101 are not errors, so callers pass only bind results and other step results.
    void checkResult(int code);

    // Bind the 1-based parameter. A text is bound up to its first NUL byte and copied by SQLite at once.
    void bindInt(int index, int value);
    void bindText(int index, const std::string& text);
    void bindNull(int index);

    const std::string& getSql() const { return sql; }
    sqlite3_stmt* handle() const { return stmt; }
    sqlite3* connectionHandle() const { return db; }

private:
    std::string sql;
    sqlite3_stmt* stmt;
    sqlite3* db;
};

}  // namespace sqlitepp
