#include <TorvikDB/SqliteConnection.h>

#include <TorvikDB/SqliteException.h>
#include <TorvikDB/SqliteStatement.h>

#include "DatabaseFileName.h"

#include <sqlite3.h>

namespace sqlitepp {

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::open(const std::string& path) {
    close();
    sqlite3* opened = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even on failure; it is good for the message only. Keeping it
        // would make the connection look open while every statement on it fails.
        std::string message = opened ? sqlite3_errmsg(opened) : sqlite3_errstr(rc);
        sqlite3_close(opened);
        throw ConnectionException(namingDatabaseFile("SqliteConnection::open() : " + message, path));
    }
    db = opened;
}

void SqliteConnection::close() {
    if (db) {
        sqlite3_close(db);
        db = nullptr;
    }
}

std::unique_ptr<SqliteStatement> SqliteConnection::createStatement(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    // The v2 preparation re-prepares by itself when another connection changed the schema meanwhile, and
    // reports the real error code from sqlite3_step.
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw QueryException(errorTextOf("SqliteConnection::createStatement()", db), rc);
    }
    return std::unique_ptr<SqliteStatement>(new SqliteStatement(sql, stmt, db));
}

int SqliteConnection::executeStatement(const std::string& sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = "SqliteConnection::executeStatement() : ";
        if (error) {
            message += error;
            sqlite3_free(error);
        }
        throw QueryException(namingDatabaseFile(message, databaseFileOf(db)), rc);
    }
    return 0;
}

}  // namespace sqlitepp
