// Test support for the service's in-process tests: a temporary home directory, an application object whose
// configuration the test fills and whose logger records every line with its priority, and a users database
// written with SQLite directly (independent of the storage library's own code).
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/DateTime.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/LayeredConfiguration.h>

#include "TorvikDB/RetryPolicy.h"
#include "TorvikDB/ServiceManager.h"

namespace TorvikSrvTest {

namespace fs = boost::filesystem;

class ScratchDir {
public:
    explicit ScratchDir(const std::string& label = "torvik-srv-core")
        : path_(fs::temp_directory_path() / fs::unique_path(label + "-%%%%-%%%%-%%%%"))
    {
        fs::create_directories(path_);
    }
    ~ScratchDir()
    {
        boost::system::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

// The storage library pointed at `home` for the life of the object, with a retry policy that gives up at
// once; the library's state is put back at the end.
class StorageEnvironment {
public:
    explicit StorageEnvironment(const fs::path& home)
    {
        Torvik::Service::ServiceManager::reset();
        Torvik::Service::ServiceManager::setEnvironment(home.string(), "torvik_test");
        Torvik::DB::RetryPolicy::instance().setAttempts(2);
        Torvik::DB::RetryPolicy::instance().setPause(std::chrono::milliseconds(1));
    }
    ~StorageEnvironment()
    {
        Torvik::Service::ServiceManager::reset();
        Torvik::DB::RetryPolicy::instance().reset();
    }
    StorageEnvironment(const StorageEnvironment&) = delete;
    StorageEnvironment& operator=(const StorageEnvironment&) = delete;
};

struct LogLine {
    Poco::Message::Priority priority;
    std::string text;
};

// A channel that keeps every message.
class RecordingChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back({message.getPriority(), message.getText()});
    }

    std::vector<LogLine> snapshot() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const auto& line : snapshot()) result.push_back(line.text);
        return result;
    }

    int count(const std::string& text, Poco::Message::Priority priority) const
    {
        auto all = snapshot();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const LogLine& line) {
            return line.text == text && line.priority == priority;
        }));
    }

    bool contains(const std::string& text) const
    {
        auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    bool containsPrefix(const std::string& prefix) const
    {
        for (const auto& text : texts()) {
            if (text.compare(0, prefix.size(), prefix) == 0) return true;
        }
        return false;
    }

protected:
    ~RecordingChannel() override = default;

private:
    mutable std::mutex mutex;
    std::vector<LogLine> lines;
};

// The application object of a test: never run, it only serves its configuration and its logger.
class TestApplication : public Poco::Util::Application {
public:
    TestApplication() : channel(new RecordingChannel)
    {
        Poco::Logger& logger = Poco::Logger::get("torvik-srv-core-test");
        logger.setChannel(channel);
        logger.setLevel(Poco::Message::PRIO_TRACE);
        setLogger(logger);
    }

    RecordingChannel& log() { return *channel; }

private:
    Poco::AutoPtr<RecordingChannel> channel;
};

// Sets an environment variable of this process (and of the programs it starts) for the life of the object;
// for TZ the C library's zone follows at once.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string& value) : name(std::move(name))
    {
        if (const char* old = std::getenv(this->name.c_str())) previous = old;
        setenv(this->name.c_str(), value.c_str(), 1);
        tzset();
    }
    ~ScopedVariable()
    {
        if (previous) setenv(name.c_str(), previous->c_str(), 1);
        else unsetenv(name.c_str());
        tzset();
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

// The instant of a UTC date and time, whatever zone the process is in.
inline std::time_t utcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    return Poco::DateTime(year, month, day, hour, minute, second).timestamp().epochTime();
}

// Waits until `done` holds, for at most `limit`; returns whether it held.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A SQLite connection of the test's own.
class Database {
public:
    explicit Database(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + file.string());
        }
        sqlite3_busy_timeout(db, 5000);
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "unknown";
            sqlite3_free(error);
            throw std::runtime_error(text + " in " + sql);
        }
    }

    // Every row of the query, each column as text ("NULL" for a null value).
    std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
        }
        std::vector<std::vector<std::string>> result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const unsigned char* text = sqlite3_column_text(statement, column);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

    std::string scalar(const std::string& sql)
    {
        auto all = rows(sql);
        return all.empty() || all[0].empty() ? std::string() : all[0][0];
    }

private:
    sqlite3* db = nullptr;
};

// The users register of a home directory, created with the table text the storage library uses.
inline fs::path usersDatabasePath(const fs::path& home)
{
    return home / "torvik" / "data" / "users" / "users";
}

inline void createUsersTable(Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS users (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, "
            "trigger INTEGER NOT NULL DEFAULT 0, hv_user_id INTEGER NOT NULL, register_datetime TEXT NOT NULL, "
            "update_datetime TEXT NOT NULL, version_no INTEGER DEFAULT 1)");
}

inline void addUser(Database& db, int id, int status, int trigger, const std::string& updated = "2024-01-01 00:00:00")
{
    db.exec("INSERT INTO users(id,status,trigger,hv_user_id,register_datetime,update_datetime) VALUES(" +
            std::to_string(id) + "," + std::to_string(status) + "," + std::to_string(trigger) + ",1," +
            "'2024-01-01 00:00:00','" + updated + "')");
}

}  // namespace TorvikSrvTest
