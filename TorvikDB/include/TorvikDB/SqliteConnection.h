// One connection to one SQLite database file.
//
// The connection owns SQLite's handle and closes it when destroyed. It sets no busy timeout and no busy
// handler: a database that someone else holds locked makes a call fail at once, and the caller's retry
// policy (Torvik::DB::AbstractBaseDAO) decides what to do. Not thread-safe: one thread at a time uses a
// connection together with its statements and cursors.
#pragma once

#include <memory>
#include <string>

struct sqlite3;

namespace sqlitepp {

class SqliteStatement;

class SqliteConnection {
public:
    SqliteConnection() = default;
    virtual ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens (creating when missing) the file at `path`; an empty path is SQLite's private temporary
    // database. A handle already held is closed first. On failure the handle SQLite returned is closed
    // too, so the connection stays closed, and ConnectionException is thrown.
    void open(const std::string& path);

    // Closes the handle, if any; SQLite's result is ignored.
    void close();

    bool isOpen() const { return db != nullptr; }

    // REQUIRES: the connection is open.
    // Prepares the whole text; the caller owns the statement and destroys it before closing the connection.
    std::unique_ptr<SqliteStatement> createStatement(const std::string& sql);

    // REQUIRES: the connection is open.
    // Runs the text without a callback; returns 0 or throws QueryException.
    int executeStatement(const std::string& sql);

    // SQLite's handle, null while closed. Still owned by the connection.
    sqlite3* handle() const { return db; }

private:
    sqlite3* db = nullptr;
};

}  // namespace sqlitepp
