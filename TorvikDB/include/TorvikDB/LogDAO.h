// Data access to the table "log": the rows of one monthly log database, with the previous month's database
// attached to the same connection when the log service finds one.
//
// Not thread-safe; the storage service that holds the object serialises its callers (see AbstractBaseDAO).
#pragma once

#include <TorvikDB/AbstractBaseDAO.h>

#include <string>
#include <vector>

namespace Torvik {
namespace DB {

class Log;

class LogDAO : public AbstractBaseDAO {
public:
    LogDAO();
    ~LogDAO() override;

    std::string getCreateTableSql() const override;
    std::string getTableName() const override;

    // The base's open. Attachments end with the connection, so the list of attached paths is emptied when,
    // and only when, the connection is really reopened (another path, a closed connection, or a reopen
    // pending after a refused write).
    void open(const std::string& path) override;

    // Inserts `log` into the open database; the row's id, dates and version_no come from SQLite. user_id and
    // line of 0 or less, an empty process, file or function are stored as NULL; code and message always as
    // text. Opens no transaction: the caller encloses the insert in one.
    void insertLog(const Log& log);

    // Attaches the database at `path` as "as_N" (N: its place in the list of attached paths) when it is an
    // existing regular file and not attached already; anything else there is left alone. A quote in the
    // path is doubled. Throws sqlitepp::QueryException when the ATTACH fails after the retry policy (the
    // path is then not counted as attached) and boost::filesystem::filesystem_error when the file's status
    // cannot be queried.
    void attachDatabase(const std::string& path);

    // The paths attached to the open connection, in the order of attaching.
    const std::vector<std::string>& getAttachedPaths() const { return attachedPaths; }

private:
    std::vector<std::string> attachedPaths;
};

}  // namespace DB
}  // namespace Torvik
