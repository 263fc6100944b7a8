#include "ProcessWorker.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <exception>

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>

#include "ProcessNotification.h"
#include "ProcessQueue.h"
#include "ProgramLauncher.h"
#include "ServiceConstants.h"
#include "ServiceLogger.h"
#include "ServiceRecord.h"
#include "TorvikDB/PathKind.h"
#include "TorvikDB/UserLock.h"

namespace Torvik {

const int STALE_LOCK_GRACE_SECONDS = 30;

namespace {

const char* const MAINTENANCE_FILE_NAME = ".maintenance";
const char* const WORKER_STATUS_FILE_FORMAT = "worker_%d";

// The four runs of a synchronisation, in order.
struct CommandStep {
    const char* startText;
    PathKind program;
    const char* failureFormat;
};
const CommandStep COMMAND_STEPS[] = {
    {"CMD1 [", PATH_CD_PROGRAM, "CMD1 ERROR [%s] : %d"},
    {"CMD2 [", PATH_HV_PROGRAM, "CMD2 ERROR [%s] : %d"},
    {"CMD3 [", PATH_CD_PROGRAM, "CMD3 ERROR [%s] : %d"},
    {"CMD4 [", PATH_HV_PROGRAM, "CMD4 ERROR [%s] : %d"},
};

void logProcessError(Poco::Logger& logger, int userId, const std::string& what) noexcept
{
    try {
        logger.error(Poco::format("ERROR PROC ID %d : %s", userId, loggableText(what)));
    } catch (...) {
        // A logger that cannot write must not end the worker either.
    }
}

}  // namespace

ProcessWorker::ProcessWorker(int number, ProcessQueue* queue, int maxErrorCount, Poco::Logger* logger)
    : number(number), name(Poco::format("Worker %d", number)), queue(queue), maxErrorCount(maxErrorCount),
      logger(logger)
{
}

ProcessWorker::~ProcessWorker() = default;

void ProcessWorker::run()
{
    for (;;) {
        Poco::AutoPtr<Poco::Notification> notification = queue->waitDequeueNotification();
        if (!notification) {
            logger->error("ERROR GETTING NOTIFICATION FROM QUEUE.");
            return;
        }
        const ProcessNotification* process = dynamic_cast<const ProcessNotification*>(notification.get());
        if (process == nullptr) continue;
        const int userId = process->userId;

        // Whatever happens to one user, the worker must take the next: a worker that ended here would never be
        // replaced, and with every worker gone nothing would empty the queue any more. So every failure is
        // logged, and the id is removed and the status written in every case.
        try {
            if (logger->trace()) logger->trace(Poco::format("START PROC ID %d", userId));
            processUser(userId);
        } catch (const std::exception& e) {
            // Outside the recorded run the whole text is wanted, also of a framework exception.
            logProcessError(*logger, userId, exceptionText(e));
        } catch (...) {
            logProcessError(*logger, userId, "unknown exception");
        }
        try {
            queue->removeUser(userId);
            if (logger->trace()) logger->trace(Poco::format("END PROC ID %d", userId));
        } catch (const std::exception& e) {
            logProcessError(*logger, userId, e.what());
        } catch (...) {
            logProcessError(*logger, userId, "unknown exception");
        }
        writeWorkerStatus();
    }
}

void ProcessWorker::processUser(int userId)
{
    if (!canProcess()) return;

    UserLockGuard guard{userId, LOCK_KIND_B, tryLockUser(userId, LOCK_KIND_B)};
    if (guard.held) {
        try {
            writeServiceRecord(userId, LOG_CODE_SYNC_START, LOG_MESSAGE_SYNC_START);
            runCommands(userId);
            // Written also after a program that failed: the run took place and has ended.
            writeServiceRecord(userId, LOG_CODE_SYNC_END, LOG_MESSAGE_SYNC_END);
        } catch (const std::exception& e) {
            // No end record: the run was cut short (a program that could not start, a record that failed).
            logProcessError(*logger, userId, e.what());
        }
    } else {
        if (logger->trace()) logger->trace(Poco::format("LOCKED ID %d", userId));
        writeServiceRecord(userId, LOG_CODE_SYNC_LOCKED, LOG_MESSAGE_SYNC_LOCKED);
        releaseStaleUserLock(userId);
    }
}

bool ProcessWorker::canProcess()
{
    // Asked anew for every user: other programs create and remove the file while the service runs.
    Poco::File maintenance(Poco::Path(Poco::Path::forDirectory(systemPath(PATH_BIN)), MAINTENANCE_FILE_NAME));
    if (maintenance.exists()) {
        logger->trace("SKIP BECAUSE MAINTENANCE MODE");
        return false;
    }
    return true;
}

void ProcessWorker::runCommands(int userId)
{
    const std::string home = systemPath(PATH_HOME);
    const std::string bin = systemPath(PATH_BIN);
    if (logger->trace()) {
        logger->trace("rootDir [" + home + "]");
        logger->trace("binDir [" + bin + "]");
    }
    // The home directory is one argument as it stands: the launcher hands each argument over unchanged, so
    // no quote characters are needed to keep a home with blanks together, and none are added.
    const std::vector<std::string> arguments = {"--HOME", home, "--USERS-ID", Poco::format("%d", userId)};
    const std::string cd = systemPath(PATH_CD_PROGRAM);
    const std::string hv = systemPath(PATH_HV_PROGRAM);

    for (const CommandStep& step : COMMAND_STEPS) {
        const std::string& program = step.program == PATH_CD_PROGRAM ? cd : hv;
        if (logger->trace()) logger->trace(step.startText + program + "]");
        const int exitCode = runProgram(program, arguments, bin);
        if (exitCode != 0) {
            if (logger->trace()) logger->trace(Poco::format(step.failureFormat, program, exitCode));
            return;
        }
    }
}

void ProcessWorker::releaseStaleUserLock(int userId)
{
    // A lock with an entry belongs to a live holder; only a lock directory without one is left over.
    if (isUserLocked(userId, LOCK_KIND_A) || isUserLocked(userId, LOCK_KIND_B)) return;

    // Creating the entry changes the directory's modification time, so a directory that another program has
    // just made, whether or not its entry has come since the test above, is young and stays.
    const std::string lockDirectory = userPath(PATH_USER_LOCK_DIR, Poco::format("%d", userId));
    struct stat status {};
    if (::stat(lockDirectory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
        std::time(nullptr) - status.st_mtime < STALE_LOCK_GRACE_SECONDS) {
        if (logger->trace()) {
            logger->trace(Poco::format("user unlock : kept, no entry for less than %d seconds",
                                       STALE_LOCK_GRACE_SECONDS));
        }
        return;
    }

    const UnlockResultLine line = unlockResultLine(unlockUser(userId, LOCK_KIND_ANY));
    if (line.text != nullptr) logger->log(Poco::Message(logger->name(), line.text, line.priority));
}

UnlockResultLine unlockResultLine(UnlockResult result)
{
    switch (result) {
    case UNLOCK_SUCCESSFUL:
        return {"user unlock : successful", Poco::Message::PRIO_TRACE};
    case UNLOCK_NOT_LOCKED:
        return {"user unlock : not locked", Poco::Message::PRIO_TRACE};
    case UNLOCK_NOT_DIRECTORY:
        return {"user unlock : not directory", Poco::Message::PRIO_TRACE};
    case UNLOCK_REMOVAL_FAILED:
        return {"user unlock : directory removal failed", Poco::Message::PRIO_ERROR};
    }
    return {nullptr, Poco::Message::PRIO_TRACE};
}

void ProcessWorker::writeWorkerStatus()
{
    // Called after every user, also after a failure: it must not throw, and a status that cannot be written
    // is skipped silently (it is a hint for operators, nothing depends on it).
    try {
        Poco::Path path(Poco::Path::forDirectory(systemPath(PATH_BIN)), Poco::format(WORKER_STATUS_FILE_FORMAT, number));
        std::FILE* file = std::fopen(path.toString().c_str(), "w");
        if (file == nullptr) return;
        std::fprintf(file, "%s", currentDateTimeString().c_str());
        std::fclose(file);
    } catch (...) {
    }
}

std::string currentDateTimeString()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r: the workers call this at the same time.
    localtime_r(&now, &local);
    char text[255];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace Torvik
