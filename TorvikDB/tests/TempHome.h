#pragma once
// Test fixtures of the storage library's layout, lock and service tests: a temporary home directory that
// serviceManager points at, and a capture of the library's framework log lines.

#include "TorvikDB/ServiceManager.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace torvik_test {

namespace fs = boost::filesystem;

// A fresh directory below the system's temporary directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir() : path_(fs::temp_directory_path() / fs::unique_path("torvik-test-%%%%-%%%%-%%%%")) {
        fs::create_directory(path_);
    }
    ~TempDir() {
        boost::system::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Every case starts from a new serviceManager whose home directory is TEMP/home (created) and whose process
// name is "torvik_qyx_srv"; the manager is reset again afterwards so no database stays open.
class HomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Torvik::Service::ServiceManager::reset();
        fs::create_directory(home());
        Torvik::Service::ServiceManager::setEnvironment(home().string(), "torvik_qyx_srv");
    }
    void TearDown() override { Torvik::Service::ServiceManager::reset(); }

    fs::path home() const { return temp_.path() / "home"; }
    fs::path base() const { return home() / "torvik"; }
    fs::path users() const { return base() / "data" / "users"; }

    static void writeFile(const fs::path& path, const std::string& content = "x") {
        fs::ofstream out(path);
        out << content;
    }

    TempDir temp_;
};

// Records the messages of the named logger "TorvikDB" (where the library logs without an application)
// while it lives.
class LogCapture {
public:
    LogCapture() : channel_(new Recorder), logger_(Poco::Logger::get("TorvikDB")) {
        previousChannel_ = logger_.getChannel();
        previousLevel_ = logger_.getLevel();
        logger_.setChannel(channel_);
        logger_.setLevel(Poco::Message::PRIO_TRACE);
    }
    ~LogCapture() {
        logger_.setChannel(previousChannel_);
        logger_.setLevel(previousLevel_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // (priority, text) of every message so far.
    std::vector<std::pair<Poco::Message::Priority, std::string>> messages() const {
        std::lock_guard<std::mutex> guard(channel_->mutex);
        return channel_->messages;
    }
    int countAt(Poco::Message::Priority priority) const {
        int count = 0;
        for (const auto& message : messages()) count += message.first == priority ? 1 : 0;
        return count;
    }

private:
    struct Recorder : Poco::Channel {
        void log(const Poco::Message& message) override {
            std::lock_guard<std::mutex> guard(mutex);
            messages.emplace_back(message.getPriority(), message.getText());
        }
        mutable std::mutex mutex;
        std::vector<std::pair<Poco::Message::Priority, std::string>> messages;
    };

    Poco::AutoPtr<Recorder> channel_;
    Poco::Logger& logger_;
    Poco::Channel::Ptr previousChannel_;
    int previousLevel_;
};

// Every row of `sql` on an open connection, each column as text; NULL reads as "<NULL>".
inline std::vector<std::vector<std::string>> queryRows(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare " << sql << ": " << sqlite3_errmsg(db);
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            row.push_back(text == nullptr ? "<NULL>" : reinterpret_cast<const char*>(text));
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

// The same on a database file of its own, opened read-write (the file must exist).
inline std::vector<std::vector<std::string>> queryRows(const fs::path& file, const std::string& sql) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        rows = queryRows(db, sql);
    } else {
        ADD_FAILURE() << "cannot open " << file;
    }
    sqlite3_close(db);
    return rows;
}

// Runs `sql` on the database file (created when missing).
inline void execute(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.string().c_str(), &db));
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error)) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

}  // namespace torvik_test
