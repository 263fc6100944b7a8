#include <TorvikDB/LogDAO.h>

#include <TorvikDB/DataConstants.h>
#include <TorvikDB/Log.h>
#include <TorvikDB/SqliteFormat.h>
#include <TorvikDB/SqliteStatement.h>

#include <boost/filesystem.hpp>

#include <algorithm>

namespace Torvik {
namespace DB {

LogDAO::LogDAO() = default;
LogDAO::~LogDAO() = default;

// The text is kept byte for byte, blanks and semicolon included: the companion programs create the same
// table from the same text, and SQLite stores it as written.
std::string LogDAO::getCreateTableSql() const {
    return "CREATE TABLE log (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, user_id INTEGER, type INTEGER DEFAULT 0, level INTEGER DEFAULT 0, code TEXT, message TEXT, register_datetime TEXT NOT NULL, update_datetime TEXT NOT NULL, process TEXT, line INTEGER, file TEXT, function TEXT, version_no INTEGER DEFAULT 1)";
}

std::string LogDAO::getTableName() const { return TABLE_LOG; }

void LogDAO::open(const std::string& newPath) {
    if (!newPath.empty() && (newPath != getPath() || !isOpen() || isReopenPending())) {
        attachedPaths.clear();
    }
    AbstractBaseDAO::open(newPath);
}

void LogDAO::insertLog(const Log& log) {
    std::unique_ptr<sqlitepp::SqliteStatement> statement = createStatement(
        "INSERT INTO log(status,user_id,type,level,code,message,register_datetime,update_datetime,process,line,"
        "file,function) VALUES(?,?,?,?,?,?,datetime('now','localtime'),datetime('now','localtime'),?,?,?,?)");
    statement->bindInt(1, log.status);
    if (log.user_id > 0) statement->bindInt(2, log.user_id); else statement->bindNull(2);
    statement->bindInt(3, log.type);
    statement->bindInt(4, log.level);
    statement->bindText(5, log.code);
    statement->bindText(6, log.message);
    if (!log.process.empty()) statement->bindText(7, log.process); else statement->bindNull(7);
    if (log.line > 0) statement->bindInt(8, log.line); else statement->bindNull(8);
    if (!log.file.empty()) statement->bindText(9, log.file); else statement->bindNull(9);
    if (!log.function.empty()) statement->bindText(10, log.function); else statement->bindNull(10);
    stepWithRetry(*statement);
}

void LogDAO::attachDatabase(const std::string& attachPath) {
    // Only an existing regular file: ATTACH fails on a directory, and creates a file for a name that leads nowhere.
    if (!boost::filesystem::is_regular_file(boost::filesystem::status(attachPath))) {
        return;
    }
    // Choosing the same open database again must not attach its file a second time.
    if (std::find(attachedPaths.begin(), attachedPaths.end(), attachPath) != attachedPaths.end()) {
        return;
    }
    attachedPaths.push_back(attachPath);
    const std::string sql = sqlitepp::mprintf("ATTACH '%q' AS %q_%d", attachPath.c_str(),
                                              LOG_ATTACH_ALIAS_PREFIX.c_str(), static_cast<int>(attachedPaths.size()));
    try {
        executeStatement(sql);
    } catch (...) {
        attachedPaths.pop_back();
        throw;
    }
}

}  // namespace DB
}  // namespace Torvik
