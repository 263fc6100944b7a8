// Shared fixtures of the storage library's tests: a temporary directory that is removed afterwards, a
// second SQLite connection of our own (to hold locks and look at files behind the library's back), and a
// fixture that shortens the retry pause and records every pause.
#pragma once

#include <TorvikDB/RetryPolicy.h>

#include "ImmutableFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace TorvikTest {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir()
        : dir(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("torvikdb-%%%%-%%%%-%%%%")) {
        boost::filesystem::create_directories(dir);
    }
    ~TempDir() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(dir, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& path() const { return dir; }
    std::string file(const std::string& name) const { return (dir / name).string(); }

private:
    boost::filesystem::path dir;
};

// The end of an error text about the database file at `path`, which must exist: " (file: <path>)", the path
// as SQLite resolves it.
inline std::string namingFile(const std::string& path) {
    return " (file: " + boost::filesystem::canonical(path).string() + ")";
}

// A plain SQLite connection beside the library's: another program that reads, writes and locks the file.
class RawDb {
public:
    explicit RawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw std::runtime_error("RawDb: " + message);
        }
    }
    ~RawDb() { sqlite3_close(db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs the text; returns SQLite's result code.
    int tryExec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

    void exec(const std::string& sql) {
        if (tryExec(sql) != SQLITE_OK) {
            throw std::runtime_error("RawDb::exec(" + sql + "): " + sqlite3_errmsg(db));
        }
    }

    // The first column of every row, as text ("<NULL>" for NULL).
    std::vector<std::string> column(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error("RawDb::column(" + sql + "): " + sqlite3_errmsg(db));
        }
        std::vector<std::string> values;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            values.push_back(text ? reinterpret_cast<const char*>(text) : "<NULL>");
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error("RawDb::column(" + sql + "): step failed");
        }
        return values;
    }

    std::string scalar(const std::string& sql) {
        std::vector<std::string> values = column(sql);
        return values.empty() ? std::string("<none>") : values.front();
    }

    // Takes the write lock that keeps every other connection out ("BEGIN EXCLUSIVE"), or the one that
    // keeps other writers out but lets readers in ("BEGIN IMMEDIATE").
    void lockExclusive() { exec("BEGIN EXCLUSIVE"); }
    void lockImmediate() { exec("BEGIN IMMEDIATE"); }
    void commit() { exec("COMMIT"); }
    void rollback() { exec("ROLLBACK"); }

    sqlite3* handle() const { return db; }

private:
    sqlite3* db = nullptr;
};

// Shortens the retry pause to 1 ms and records the pauses; puts the process-wide policy back afterwards.
// `onPause` runs at each pause, before the sleep: the place to let go of a lock "meanwhile".
class RetryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Torvik::DB::RetryPolicy& policy = Torvik::DB::RetryPolicy::instance();
        policy.reset();
        policy.setPause(std::chrono::milliseconds(1));
        policy.setPauseObserver([this](int failedAttempts) {
            pauses.push_back(failedAttempts);
            if (onPause) {
                onPause(failedAttempts);
            }
        });
    }
    void TearDown() override { Torvik::DB::RetryPolicy::instance().reset(); }

    void setAttempts(int attempts) { Torvik::DB::RetryPolicy::instance().setAttempts(attempts); }

    TempDir temp;
    std::vector<int> pauses;
    std::function<void(int)> onPause;
};

}  // namespace TorvikTest
