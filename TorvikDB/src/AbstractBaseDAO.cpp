#include <TorvikDB/AbstractBaseDAO.h>

#include <TorvikDB/RetryPolicy.h>
#include <TorvikDB/SqliteCursor.h>
#include <TorvikDB/SqliteException.h>
#include <TorvikDB/SqliteStatement.h>

#include "DatabaseFileName.h"
#include "StorageLogger.h"

#include <Poco/Logger.h>

#include <sqlite3.h>

#include <exception>

namespace Torvik {
namespace DB {

namespace {

const char* const BEGIN_TRANSACTION_SQL = "BEGIN TRANSACTION";
const char* const END_TRANSACTION_SQL = "END TRANSACTION";
const char* const ROLLBACK_SQL = "ROLLBACK TRANSACTION";
const char* const TRANSACTION_LOST_TEXT = "AbstractBaseDAO : the transaction was rolled back by SQLite";
const char* const TABLE_EXISTS_SQL = "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?";

bool isBusy(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Pauses after the failed attempts of one operation; its first pause is logged, with which database it waits
// for and why, at debug priority, since a wait of a moment is ordinary. False when the policy gives up.
bool pauseAfterFailure(const RetryPolicy& policy, int failed, const std::string& reason) {
    if (failed != 1) {
        return policy.pauseAfter(failed);
    }
    return policy.pauseAfter(failed, [&reason] {
        Poco::Logger& logger = Torvik::storageLogger();
        if (logger.debug()) logger.debug("waiting to try again: " + reason);
    });
}

// Runs `attempt` until it succeeds or the policy's attempts are spent; then the last failure goes on. So it
// does once the stop allowance after a stop request has run out (no pause is then waited).
// A failure that waiting cannot cure (RetryPolicy::isCurableByWaiting), or one after which `lost` reports
// the caller's transaction gone, goes on at once: another attempt would run outside the transaction and
// commit on its own what the caller means to commit or drop as a whole.
// `satisfied`, when given, is asked after a failure other than a busy database whether the goal was
// reached another way.
template <class Attempt, class Satisfied, class Lost>
auto withRetry(Attempt attempt, Satisfied satisfied, Lost lost) -> decltype(attempt()) {
    const RetryPolicy& policy = RetryPolicy::instance();
    const int attempts = policy.getAttempts();
    for (int failed = 0;;) {
        std::exception_ptr failure;
        std::string reason;
        try {
            return attempt();
        } catch (const sqlitepp::QueryException& e) {
            failure = std::current_exception();
            reason = e.what();
            // Not on a busy database: the look would hold a read lock in the open transaction, and the
            // program that holds the write lock could never commit.
            if (!isBusy(e.getCode()) && satisfied()) {
                return decltype(attempt())();
            }
            if (!RetryPolicy::isCurableByWaiting(e.getCode(), e.what()) || lost() || ++failed >= attempts) {
                throw;
            }
        }
        // Any other failure of the family carries no result code that could tell a busy database, and goes on
        // at once. The transaction may have gone during the pause as well.
        if (!pauseAfterFailure(policy, failed, reason) || lost()) {
            std::rethrow_exception(failure);
        }
    }
}

// A look at sqlite_master that neither retries nor throws: false when it cannot tell.
bool tableVisible(sqlite3* db, const std::string& name) {
    sqlite3_stmt* stmt = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, TABLE_EXISTS_SQL, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        found = sqlite3_column_int(stmt, 0) > 0;
    }
    sqlite3_finalize(stmt);
    return found;
}

}  // namespace

AbstractBaseDAO::AbstractBaseDAO() = default;

AbstractBaseDAO::~AbstractBaseDAO() {
    // Closing drops an open transaction too.
    connection.close();
}

void AbstractBaseDAO::open(const std::string& newPath) {
    if (newPath.empty()) {
        return;
    }
    if (newPath == path && connection.isOpen() && !isReopenPending()) {
        if (!tableChecked) {
            ensureTable();
        }
        return;
    }
    path = newPath;
    openStoredPath();
    ensureTable();
}

void AbstractBaseDAO::openStoredPath() {
    // Opening closes the connection first, which drops its transaction and any table it knew.
    transactionOpen = false;
    leftOpenByFailure = false;
    tableChecked = false;
    readOnlyRefusal = false;
    connection.open(path);
}

bool AbstractBaseDAO::isReopenPending() const {
    // Never under a transaction or a statement that the caller still holds: closing would take them away.
    return readOnlyRefusal && connection.isOpen() && !transactionOpen && !inTransaction() &&
           sqlite3_next_stmt(connection.handle(), nullptr) == nullptr;
}

sqlitepp::SqliteConnection& AbstractBaseDAO::getConnection() {
    if (!connection.isOpen()) {
        openStoredPath();
    }
    if (!tableChecked && !tableCheckRunning) {
        ensureTable();
    }
    return connection;
}

void AbstractBaseDAO::ensureTable() {
    if (tableChecked || tableCheckRunning) {
        return;
    }
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(tableCheckRunning);

    if (!tableExists(getTableName())) {
        beginTransaction();
        executeWithRetry(getCreateTableSql(), true);
        endTransaction();
    }
    tableChecked = true;
}

bool AbstractBaseDAO::tableExists(const std::string& name) {
    std::unique_ptr<sqlitepp::SqliteStatement> statement = createStatement(TABLE_EXISTS_SQL);
    statement->bindText(1, name);
    bool found = false;
    {
        std::unique_ptr<sqlitepp::SqliteCursor> cursor = createCursor(*statement);
        while (cursor->next()) {
            if (cursor->getInt(0) > 0) {
                found = true;
                break;
            }
        }
    }
    return found;
}

void AbstractBaseDAO::beginTransaction() {
    getConnection();
    if (transactionLost()) {
        // Reported by the statement that met the loss; nothing is left to roll back.
        transactionOpen = false;
    }
    if (leftOpenByFailure) {
        // Only a transaction that a failure left behind is dropped here: its writes were never to be committed.
        rollbackTransaction();
    }
    if (inTransaction()) {
        // A healthy transaction is open: this BEGIN fails as SQLite fails it, once (no wait can end our own
        // transaction), and the caller's uncommitted writes stay as they are.
        connection.executeStatement(BEGIN_TRANSACTION_SQL);
    } else {
        executeStatement(BEGIN_TRANSACTION_SQL);
    }
    transactionOpen = true;
}

void AbstractBaseDAO::endTransaction() {
    getConnection();
    if (!transactionOpen && !inTransaction()) {
        // Nothing to end: SQLite's refusal comes at once, since no wait can make a transaction appear.
        connection.executeStatement(END_TRANSACTION_SQL);
        return;
    }
    executeStatement(END_TRANSACTION_SQL);
    transactionOpen = false;
}

void AbstractBaseDAO::rollbackTransaction() {
    const bool ours = transactionOpen || leftOpenByFailure;
    transactionOpen = false;
    leftOpenByFailure = false;
    if (ours && inTransaction()) {
        sqlite3_exec(connection.handle(), ROLLBACK_SQL, nullptr, nullptr, nullptr);
        // A rollback that SQLite refused leaves the transaction to the next beginTransaction().
        leftOpenByFailure = inTransaction();
    }
}

bool AbstractBaseDAO::inTransaction() const {
    return connection.isOpen() && !sqlite3_get_autocommit(connection.handle());
}

bool AbstractBaseDAO::transactionLost() const {
    return transactionOpen && connection.isOpen() && sqlite3_get_autocommit(connection.handle());
}

void AbstractBaseDAO::requireTransactionKept() {
    if (transactionLost()) {
        transactionOpen = false;
        throw sqlitepp::QueryException(
            sqlitepp::namingDatabaseFile(TRANSACTION_LOST_TEXT, sqlitepp::databaseFileOf(connection.handle())),
            SQLITE_ABORT);
    }
}

void AbstractBaseDAO::afterFailure() {
    // A connection that SQLite opened read-only, because the file or its file system could not be written at
    // the time, stays read-only for its life: only a new one can see that the operator has mended it.
    try {
        throw;
    } catch (const sqlitepp::QueryException& e) {
        if ((e.getCode() & 0xff) == SQLITE_READONLY) {
            readOnlyRefusal = true;
        }
    } catch (...) {
    }
    if (transactionOpen) {
        rollbackTransaction();
    }
}

std::unique_ptr<sqlitepp::SqliteStatement> AbstractBaseDAO::createStatement(const std::string& sql) {
    sqlitepp::SqliteConnection& open = getConnection();
    try {
        requireTransactionKept();
        return withRetry([&] { return open.createStatement(sql); }, [] { return false; },
                         [this] { return transactionLost(); });
    } catch (...) {
        afterFailure();
        throw;
    }
}

int AbstractBaseDAO::executeStatement(const std::string& sql) { return executeWithRetry(sql, false); }

int AbstractBaseDAO::executeWithRetry(const std::string& sql, bool creatingTable) {
    sqlitepp::SqliteConnection& open = getConnection();
    try {
        requireTransactionKept();
        auto lost = [this] { return transactionLost(); };
        if (creatingTable) {
            // Another program may have created the table since it was looked for; that is no error.
            const std::string table = getTableName();
            return withRetry([&] { return open.executeStatement(sql); },
                             [&] { return tableVisible(open.handle(), table); }, lost);
        }
        return withRetry([&] { return open.executeStatement(sql); }, [] { return false; }, lost);
    } catch (...) {
        afterFailure();
        throw;
    }
}

int AbstractBaseDAO::stepWithRetry(sqlitepp::SqliteStatement& statement) {
    try {
        requireTransactionKept();
        return withRetry(
            [&] {
                int code = sqlite3_step(statement.handle());
                if (code != SQLITE_ROW && code != SQLITE_DONE) {
                    statement.checkResult(code);
                }
                return code;
            },
            [] { return false; }, [this] { return transactionLost(); });
    } catch (...) {
        afterFailure();
        throw;
    }
}

std::unique_ptr<sqlitepp::SqliteCursor> AbstractBaseDAO::createCursor(sqlitepp::SqliteStatement& statement) {
    // A reader that meets another program's write waits for it as a writer does. Only the first step:
    // once rows were delivered, stepping again would start the statement over.
    auto firstStep = [](sqlite3_stmt* stmt) {
        const RetryPolicy& policy = RetryPolicy::instance();
        const int attempts = policy.getAttempts();
        for (int failed = 0;;) {
            int code = sqlite3_step(stmt);
            if (!isBusy(code) || ++failed >= attempts) {
                return code;
            }
            // Told as the cursor would report it.
            const std::string reason =
                failed == 1 ? sqlitepp::errorTextOf("SqliteCursor::checkResult()", sqlite3_db_handle(stmt)) : std::string();
            if (!pauseAfterFailure(policy, failed, reason)) {
                return code;
            }
        }
    };
    return std::unique_ptr<sqlitepp::SqliteCursor>(new sqlitepp::SqliteCursor(statement, firstStep));
}

TransactionGuard::TransactionGuard(AbstractBaseDAO& dao) : dao(dao) { dao.beginTransaction(); }

TransactionGuard::~TransactionGuard() {
    if (!committed) {
        dao.rollbackTransaction();
    }
}

void TransactionGuard::commit() {
    dao.endTransaction();
    committed = true;
}

}  // namespace DB
}  // namespace Torvik
