// Base of the data-access classes: one object, one SQLite file, one table.
//
// The object owns its connection, opens its file when asked or at first use, makes sure its table exists
// (creating it from the class's CREATE TABLE text), and runs statements under the process-wide retry
// policy (RetryPolicy): preparation, execution and stepping that fail with an error that waiting can cure
// (RetryPolicy::isCurableByWaiting: a busy or locked database, a schema another program is changing, the
// table that a statement names missing while another program may be creating it) are tried again after a pause, and
// only then does the error reach the caller; any other error reaches it at once, and so does every error
// once the stop allowance after a stop request has run out (RetryPolicy::requestStop). Opening is never retried.
//
// A write that SQLite refuses because the connection is read-only (SQLITE_READONLY: the file or its file system
// could not be written when it was opened, and a connection stays as it was opened) makes the next open() of
// the same path open the file again, so that a permission or a mount that the operator has mended meanwhile
// is seen without a restart.
//
// A transaction is never left open and never continued after SQLite has dropped it: when something fails
// between beginTransaction() and endTransaction() inside this object, the transaction is rolled back
// before the exception goes on; a statement after SQLite itself rolled the transaction back (a full disk,
// an I/O error) fails at once instead of committing on its own. So a caller that is told of no failure
// has its writes stored, and one that is told of a failure has none of them stored. Callers that do more
// between the two than call this object should hold a TransactionGuard.
//
// Not thread-safe: the storage service that holds the object serialises its callers.
#pragma once

#include <TorvikDB/SqliteConnection.h>

#include <memory>
#include <string>

namespace sqlitepp {
class SqliteCursor;
class SqliteStatement;
}  // namespace sqlitepp

namespace Torvik {
namespace DB {

class AbstractBaseDAO {
public:
    AbstractBaseDAO();
    virtual ~AbstractBaseDAO();
    AbstractBaseDAO(const AbstractBaseDAO&) = delete;
    AbstractBaseDAO& operator=(const AbstractBaseDAO&) = delete;

    // Makes the object work on the database file at `path` (created when missing) and ensures the table.
    // An empty path does nothing; the path already in use only repeats a table check that failed, unless a
    // reopen is pending (isReopenPending()), which opens the file again.
    // Throws sqlitepp::ConnectionException when SQLite cannot open the file: the object then stays
    // closed with the path kept, and its next use tries to open it again.
    virtual void open(const std::string& path);

    // The connection, opened on the stored path first when it is closed (never opened: SQLite's private
    // temporary database), with the table ensured when that has not succeeded yet.
    virtual sqlitepp::SqliteConnection& getConnection();

    // The table's CREATE TABLE text, byte for byte as the files hold it.
    virtual std::string getCreateTableSql() const = 0;
    virtual std::string getTableName() const = 0;

    // Creates the table when the file lacks it, inside a transaction of its own; once per successful check.
    void ensureTable();
    bool tableExists(const std::string& name);

    // "BEGIN TRANSACTION" and "END TRANSACTION", both under the retry policy. beginTransaction() first
    // rolls back a transaction that a failure left open on the connection; inside a healthy open
    // transaction it fails as SQLite fails a nested BEGIN, at once, and leaves that transaction alone.
    // endTransaction() fails at once when SQLite has dropped the transaction or none was begun.
    void beginTransaction();
    void endTransaction();
    // Rolls back this object's transaction, if one is open, once and without retry; SQLite's error is
    // ignored, and a transaction that SQLite would not roll back is left to the next beginTransaction().
    void rollbackTransaction();

    // Prepares `sql` on getConnection(). The caller owns the statement and destroys it after every
    // cursor over it.
    std::unique_ptr<sqlitepp::SqliteStatement> createStatement(const std::string& sql);
    // Returns 0 or throws sqlitepp::QueryException once the attempts are spent.
    int executeStatement(const std::string& sql);
    // One step of a bound statement; returns 100 (a row) or 101 (done).
    int stepWithRetry(sqlitepp::SqliteStatement& statement);
    // A cursor over a bound statement whose first step waits out a busy or locked database.
    // The caller owns the cursor and destroys it before the statement.
    std::unique_ptr<sqlitepp::SqliteCursor> createCursor(sqlitepp::SqliteStatement& statement);

    // Whether a write was refused on the read-only connection since it was opened, and the connection is free
    // to be replaced (no transaction, no statement left): the next open() then opens the file again.
    bool isReopenPending() const;

    const std::string& getPath() const { return path; }
    bool isOpen() const { return connection.isOpen(); }
    bool isTableChecked() const { return tableChecked; }
    bool isTransactionOpen() const { return transactionOpen; }

private:
    void openStoredPath();
    int executeWithRetry(const std::string& sql, bool creatingTable);
    // Whether the connection is inside a transaction (whoever began it).
    bool inTransaction() const;
    // Whether the transaction this object began has been dropped by SQLite meanwhile.
    bool transactionLost() const;
    // Throws QueryException (SQLITE_ABORT) when transactionLost(): nothing more may run in its place.
    void requireTransactionKept();
    // Inside a handler, after a failed statement: notes a refusal of the read-only connection and rolls back
    // this object's transaction, if one is open.
    void afterFailure();

    bool tableChecked = false;
    std::string path;
    sqlitepp::SqliteConnection connection;
    // Set while ensureTable() runs, so that its own statements do not start another check.
    bool tableCheckRunning = false;
    // Set between a successful BEGIN and its END or rollback.
    bool transactionOpen = false;
    // Set when a failure left a transaction open that could not be rolled back at once.
    bool leftOpenByFailure = false;
    // Set when the connection refused a write as read-only; cleared by opening it again.
    bool readOnlyRefusal = false;
};

// Holds a transaction on a data-access object for one scope: begins it when built, ends it at commit(),
// and rolls it back when the scope is left without a successful commit (an exception on the way).
class TransactionGuard {
public:
    explicit TransactionGuard(AbstractBaseDAO& dao);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void commit();

private:
    AbstractBaseDAO& dao;
    bool committed = false;
};

}  // namespace DB
}  // namespace Torvik
