// Test support for the worker and the jobs: a logger that keeps what it is given, a temporary home directory
// set as the storage environment, fake companion programs that record how they were run, and readers for
// the log databases.
#pragma once

#include "TempHome.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "TorvikDB/PathKind.h"
#include "TorvikDB/RetryPolicy.h"
#include "TorvikDB/ServiceManager.h"

namespace TorvikTest {

struct LogLine {
    Poco::Message::Priority priority;
    std::string text;
    bool operator==(const LogLine& other) const { return priority == other.priority && text == other.text; }
};

inline std::ostream& operator<<(std::ostream& out, const LogLine& line) {
    return out << "[" << static_cast<int>(line.priority) << "] " << line.text;
}

// A channel that keeps every message; safe to log to from many threads.
class CapturingChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override {
        Poco::FastMutex::ScopedLock lock(mutex_);
        lines_.push_back({message.getPriority(), message.getText()});
    }
    std::vector<LogLine> lines() const {
        Poco::FastMutex::ScopedLock lock(mutex_);
        return lines_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const LogLine& line : lines()) result.push_back(line.text);
        return result;
    }
    bool contains(const std::string& text) const {
        std::vector<std::string> all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    int count(const std::string& text) const {
        std::vector<std::string> all = texts();
        return static_cast<int>(std::count(all.begin(), all.end(), text));
    }
    // Lines whose text starts with `prefix`.
    std::vector<LogLine> startingWith(const std::string& prefix) const {
        std::vector<LogLine> result;
        for (const LogLine& line : lines()) {
            if (line.text.compare(0, prefix.size(), prefix) == 0) result.push_back(line);
        }
        return result;
    }

private:
    mutable Poco::FastMutex mutex_;
    std::vector<LogLine> lines_;
};

// The service's logger outside an application, at trace level, writing into a CapturingChannel for the life
// of the object; the queue and the storage library write there too.
class CapturedLogger {
public:
    CapturedLogger() : channel_(new CapturingChannel) {
        logger_ = &Poco::Logger::get("torvik_qyx_srv");
        logger_->setChannel(channel_);
        logger_->setLevel(Poco::Message::PRIO_TRACE);
    }
    ~CapturedLogger() { logger_->setChannel(nullptr); }
    CapturedLogger(const CapturedLogger&) = delete;
    CapturedLogger& operator=(const CapturedLogger&) = delete;

    Poco::Logger& logger() { return *logger_; }
    Poco::Logger* pointer() { return logger_; }
    const CapturingChannel& channel() const { return *channel_; }

private:
    Poco::AutoPtr<CapturingChannel> channel_;
    Poco::Logger* logger_;
};

// A temporary home directory set as the storage environment for the life of the object, with the storage
// retry pause shortened so that a failing database fails fast.
class ServiceHome {
public:
    explicit ServiceHome(const std::string& label = "torvik-home") : dir_(label) {
        Torvik::Service::ServiceManager::reset();
        Torvik::Service::ServiceManager::setEnvironment(dir_.str(), "torvik_qyx_srv");
        Torvik::DB::RetryPolicy::instance().setAttempts(2);
        Torvik::DB::RetryPolicy::instance().setPause(std::chrono::milliseconds(1));
    }
    ~ServiceHome() {
        Torvik::Service::ServiceManager::reset();
        Torvik::DB::RetryPolicy::instance().reset();
    }
    ServiceHome(const ServiceHome&) = delete;
    ServiceHome& operator=(const ServiceHome&) = delete;

    std::string str() const { return dir_.str(); }
    boost::filesystem::path path() const { return dir_.path(); }
    boost::filesystem::path bin() const { return systemPath(PATH_BIN); }
    boost::filesystem::path lockDir(int userId) const {
        return userPath(PATH_USER_LOCK_DIR, std::to_string(userId));
    }

private:
    TempDir dir_;
};

struct Record {
    std::string code;
    std::string message;
    bool operator==(const Record& other) const { return code == other.code && message == other.message; }
};

inline std::ostream& operator<<(std::ostream& out, const Record& record) {
    return out << record.code << " " << record.message;
}

// The rows of a log database file in insertion order; none when the file does not exist.
inline std::vector<Record> readRecords(const boost::filesystem::path& database) {
    std::vector<Record> records;
    if (!boost::filesystem::exists(database)) return records;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return records;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT code, message FROM log ORDER BY id", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto text = [&](int column) {
                const unsigned char* value = sqlite3_column_text(statement, column);
                return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
            };
            records.push_back({text(0), text(1)});
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return records;
}

inline std::string currentMonth() { return Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%Y%m"); }

// The records of this month for a user (0: the system).
inline std::vector<Record> monthRecords(const ServiceHome& home, int userId) {
    boost::filesystem::path month = home.path() / "torvik" / "data" / "log" / currentMonth();
    return readRecords(month / (userId == 0 ? std::string("system") : std::to_string(userId)));
}

// Runs one SQL text on a database file (created when missing).
inline void executeSql(const boost::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(database.string().c_str(), &db);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("SQL failed: " + message + " in " + sql);
}

// One run of a fake companion program, as the program recorded it.
struct CompanionRun {
    std::string program;
    std::string workingDirectory;
    std::vector<std::string> arguments;
    bool lockEntryB = false;
    long long start = 0;  // nanoseconds since the epoch
    long long end = 0;
    unsigned long long blockedSignals = ~0ULL;  // as /proc shows them: bit n-1 for signal n
    unsigned long long ignoredSignals = ~0ULL;
    std::string name() const { return boost::filesystem::path(program).filename().string(); }
    std::string userId() const { return arguments.size() == 4 ? arguments[3] : std::string(); }
};

// Shell scripts standing in for torvik_cd and torvik_hv. Each run records its program path, working
// directory, arguments, whether the user's lock entry "B" exists while it runs, and its start and end times,
// and exits with the code that the control files give:
//   exits_<name>_<id>: one code per line, the first line is taken and removed (a sequence per user);
//   exit_<name>_<id>, exit_<name>: a fixed code; otherwise 0.
//   sleep_<name>: seconds to sleep before ending.
//   hold_<name>_<id>: the run waits until the file release_<id> exists.
class FakeCompanions {
public:
    explicit FakeCompanions(const boost::filesystem::path& bin) : control_("torvik-companions") {
        install(bin / PATH_NAME_CD_PROGRAM);
        install(bin / PATH_NAME_HV_PROGRAM);
    }

    void install(const boost::filesystem::path& program) const {
        boost::filesystem::create_directories(program.parent_path());
        writeExecutable(program, script());
    }

    void setExit(const std::string& name, int code) const {
        writeFile(control_.path() / ("exit_" + name), std::to_string(code) + "\n");
    }
    void setExitSequence(const std::string& name, int userId, const std::vector<int>& codes) const {
        std::string text;
        for (int code : codes) text += std::to_string(code) + "\n";
        writeFile(control_.path() / ("exits_" + name + "_" + std::to_string(userId)), text);
    }
    void hold(const std::string& name, int userId) const {
        writeFile(control_.path() / ("hold_" + name + "_" + std::to_string(userId)), "");
    }
    void release(int userId) const { writeFile(control_.path() / ("release_" + std::to_string(userId)), ""); }

    void setSleep(const std::string& name, double seconds) const {
        writeFile(control_.path() / ("sleep_" + name), std::to_string(seconds) + "\n");
    }

    // Where the stand-ins record their runs and read their control files.
    const boost::filesystem::path& controlDirectory() const { return control_.path(); }

    // Every recorded run, ordered by start time.
    std::vector<CompanionRun> runs() const {
        std::vector<CompanionRun> result;
        for (boost::filesystem::directory_iterator it(control_.path()), end; it != end; ++it) {
            if (it->path().filename().string().compare(0, 4, "run.") != 0) continue;
            std::istringstream in(readFile(it->path()));
            CompanionRun run;
            bool complete = false;
            for (std::string line; std::getline(in, line);) {
                std::string::size_type eq = line.find('=');
                std::string key = line.substr(0, eq), value = line.substr(eq + 1);
                if (key == "program") run.program = value;
                else if (key == "cwd") run.workingDirectory = value;
                else if (key == "arg") run.arguments.push_back(value);
                else if (key == "lockB") run.lockEntryB = value == "yes";
                else if (key == "start") run.start = std::stoll(value);
                else if (key == "end") run.end = std::stoll(value);
                else if (key == "sigblk") run.blockedSignals = std::stoull(value, nullptr, 16);
                else if (key == "sigign") { run.ignoredSignals = std::stoull(value, nullptr, 16); complete = true; }
            }
            if (complete) result.push_back(run);
        }
        std::sort(result.begin(), result.end(),
                  [](const CompanionRun& a, const CompanionRun& b) { return a.start < b.start; });
        return result;
    }

    std::vector<CompanionRun> runsOf(int userId) const {
        std::vector<CompanionRun> result;
        for (const CompanionRun& run : runs()) {
            if (run.userId() == std::to_string(userId)) result.push_back(run);
        }
        return result;
    }

    static std::vector<std::string> names(const std::vector<CompanionRun>& runs) {
        std::vector<std::string> result;
        for (const CompanionRun& run : runs) result.push_back(run.name());
        return result;
    }

private:
    std::string script() const {
        // The record is written to a temporary name and renamed, so a reader never sees half a record.
        // The signal state is read first, with shell builtins only: the shell blocks every signal for a
        // moment around each fork, which a later reading could catch.
        return "#!/bin/sh\n"
               "while read -r key value; do case $key in SigBlk:) blk=$value;; SigIgn:) ign=$value;; esac;"
               " done < /proc/$$/status\n"
               "ctl='" + control_.str() + "'\n"
               "name=$(basename \"$0\")\n"
               "start=$(date +%s%N)\n"
               "lock=no\n"
               "[ -d \"$2/torvik/data/users/$4.lock/B\" ] && lock=yes\n"
               "code=0\n"
               "if [ -s \"$ctl/exits_${name}_$4\" ]; then\n"
               "  code=$(head -n 1 \"$ctl/exits_${name}_$4\"); sed -i 1d \"$ctl/exits_${name}_$4\"\n"
               "elif [ -f \"$ctl/exit_${name}_$4\" ]; then code=$(cat \"$ctl/exit_${name}_$4\")\n"
               "elif [ -f \"$ctl/exit_$name\" ]; then code=$(cat \"$ctl/exit_$name\"); fi\n"
               "[ -f \"$ctl/sleep_$name\" ] && sleep \"$(cat \"$ctl/sleep_$name\")\"\n"
               "if [ -f \"$ctl/hold_${name}_$4\" ]; then\n"
               "  while [ ! -f \"$ctl/release_$4\" ]; do sleep 0.01; done\n"
               "fi\n"
               "out=$(mktemp \"$ctl/part.XXXXXXXX\")\n"
               "{ printf 'program=%s\\n' \"$0\"; printf 'cwd=%s\\n' \"$(pwd)\";\n"
               "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
               "  printf 'lockB=%s\\nstart=%s\\nend=%s\\n' \"$lock\" \"$start\" \"$(date +%s%N)\";\n"
               "  printf 'sigblk=%s\\nsigign=%s\\n' \"$blk\" \"$ign\"; } > \"$out\"\n"
               "mv \"$out\" \"$ctl/run.${out##*.}\"\n"
               "exit \"$code\"\n";
    }

    TempDir control_;
};

// Waits until `done` holds, up to a generous limit (slow machines, sanitizers); returns whether it held.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace TorvikTest

namespace TorvikTest {

// The users register and the calendar files as the other programs of the installation create them.
inline const char* usersTableSql() {
    return "CREATE TABLE users (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, trigger INTEGER NOT "
           "NULL DEFAULT 0, hv_user_id INTEGER NOT NULL, register_datetime TEXT NOT NULL, update_datetime TEXT NOT "
           "NULL, version_no INTEGER DEFAULT 1)";
}
inline const char* calendarTableSql() {
    return "CREATE TABLE calendar(  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, users_id INTEGER NOT "
           "NULL, data TEXT, cache TEXT, register_datetime TEXT, update_datetime TEXT, version_no INTEGER)";
}

inline std::string sqlText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

inline void addUser(int id, int status, int trigger = 0) {
    boost::filesystem::path db = systemPath(PATH_USERS_DB);
    executeSql(db, std::string("CREATE TABLE IF NOT EXISTS") + (usersTableSql() + 12));
    executeSql(db, "INSERT INTO users(id,status,trigger,hv_user_id,register_datetime,update_datetime) VALUES(" +
                       std::to_string(id) + "," + std::to_string(status) + "," + std::to_string(trigger) + "," +
                       std::to_string(1000 + id) + ",datetime('now','localtime'),datetime('now','localtime'))");
}

inline void addCalendarRow(int userId, const std::string& data) {
    boost::filesystem::path db = userPath(PATH_CALENDAR_DB, std::to_string(userId));
    executeSql(db, std::string("CREATE TABLE IF NOT EXISTS") + (calendarTableSql() + 12));
    executeSql(db, "INSERT INTO calendar(status,users_id,data,cache,register_datetime,update_datetime,version_no) "
                   "VALUES(0," + std::to_string(userId) + "," + sqlText(data) +
                       ",'',datetime('now','localtime'),datetime('now','localtime'),1)");
}

// A calendar row whose data holds exactly these bytes (NUL bytes too), stored as a BLOB or as a TEXT value.
inline void addCalendarRowBytes(int userId, const std::string& data, bool blob) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex = "X'";
    for (char c : data) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    hex += "'";
    boost::filesystem::path db = userPath(PATH_CALENDAR_DB, std::to_string(userId));
    executeSql(db, std::string("CREATE TABLE IF NOT EXISTS") + (calendarTableSql() + 12));
    executeSql(db, "INSERT INTO calendar(status,users_id,data,cache,register_datetime,update_datetime,version_no) "
                   "VALUES(0," + std::to_string(userId) + "," + (blob ? hex : "CAST(" + hex + " AS TEXT)") +
                       ",'',datetime('now','localtime'),datetime('now','localtime'),1)");
}

inline void setCalendarData(int userId, const std::string& data) {
    executeSql(userPath(PATH_CALENDAR_DB, std::to_string(userId)),
               "UPDATE calendar SET data=" + sqlText(data) + " WHERE users_id=" + std::to_string(userId));
}

}  // namespace TorvikTest
