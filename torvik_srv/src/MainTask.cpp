#include "MainTask.h"

#include <exception>
#include <memory>
#include <vector>

#include <Poco/Clock.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/ThreadPool.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTaskAdapter.h>

#include "ProcessNotification.h"
#include "ProcessWorker.h"
#include "ServiceLogger.h"
#include "TorvikDB/PathKind.h"
#include "TorvikDB/ServiceManager.h"
#include "TorvikDB/SqliteStatement.h"
#include "TorvikDB/UserLock.h"
#include "TorvikDB/Users.h"
#include "TorvikDB/UsersDAO.h"

namespace Torvik {

namespace {

constexpr long MILLISECONDS_PER_SECOND = 1000;
constexpr long MILLISECONDS_PER_MINUTE = 60000;
constexpr std::int64_t MILLISECONDS_PER_HOUR = 3600000;
constexpr long MILLISECONDS_PER_DAY = 86400000;

// The timer takes its period as a long; only a 64-bit long keeps the longest backup period whole.
static_assert(sizeof(long) >= sizeof(std::int64_t), "the timer period needs a 64-bit long");

// The first runs of the two checks, counted from their scheduling.
constexpr std::int64_t TRIGGER_FIRST_DELAY_MS = 1000;
constexpr std::int64_t INTERVAL_FIRST_DELAY_MS = 2000;

// The idle loop's two waits.
constexpr long CANCEL_CHECK_MS = 100;
constexpr long QUEUE_DRAIN_MS = 200;

// Writes only the trigger and the update time of the row.
void resetUserTrigger(DB::UsersDAO& dao, int userId)
{
    std::unique_ptr<sqlitepp::SqliteStatement> statement(dao.createStatement(
        "UPDATE users SET trigger=?, update_datetime=datetime('now','localtime') WHERE id=?"));
    statement->bindInt(1, DB::USERS_TRIGGER_NONE);
    statement->bindInt(2, userId);
    dao.stepWithRetry(*statement);
}

}  // namespace

int getClampedInt(const std::string& key, int defaultValue, int minValue, int maxValue)
{
    auto& app = Poco::Util::Application::instance();
    int value = defaultValue;
    try {
        value = app.config().getInt(key, defaultValue);
    } catch (const Poco::OutOfMemoryException&) {
        throw;
    } catch (const Poco::Exception& e) {
        // Not only a text that is no integer: a value that refers to itself, directly or round a circle of
        // keys, cannot be expanded either, and a setting must never keep the service from starting.
        app.logger().warning(e.displayText());
        value = defaultValue;
    }
    if (value < minValue || value > maxValue) {
        value = defaultValue;
    }
    app.logger().information(Poco::format("%s = %d", key, value));
    return value;
}

bool getLoggedBool(const std::string& key, bool defaultValue)
{
    auto& app = Poco::Util::Application::instance();
    bool value = defaultValue;
    try {
        value = app.config().getBool(key, defaultValue);
    } catch (const Poco::OutOfMemoryException&) {
        throw;
    } catch (const Poco::Exception& e) {
        app.logger().warning(e.displayText());
        value = defaultValue;
    }
    app.logger().information(Poco::format("%s = %s", key, std::string(value ? "true" : "false")));
    return value;
}

std::int64_t backupPeriodMilliseconds(int hours)
{
    return static_cast<std::int64_t>(hours) * MILLISECONDS_PER_HOUR;
}

MainTask::MainTask() : Poco::Task("MainTask"), clock(systemClock()) {}

MainTask::~MainTask() = default;

void MainTask::loadTaskSettings()
{
    settings.process = getClampedInt("synctask.process", 3, 1, 32);
    settings.maxErrorCount = getClampedInt("synctask.userAccount.maxErrorCount", 10, 0, 1000);
    settings.checkTrigger = getClampedInt("synctask.check.trigger", 1, 1, 36000);
    settings.checkInterval = getClampedInt("synctask.check.interval", 10, 10, 1440);
    settings.backupEnable = getLoggedBool("synctask.backup.enable", true);
    settings.backupInterval = getClampedInt("synctask.backup.interval", 24, 1, 8760);
    settings.removePassingFilesEnable = getLoggedBool("synctask.removePassingFiles.enable", false);
    settings.logSurvivalMonth = getClampedInt("synctask.removePassingFiles.logSurvivalMonth", 6, 2, 120);
    settings.backupSurvivalDay = getClampedInt("synctask.removePassingFiles.backupSurvivalDay", 30, 3, 3650);
}

void MainTask::releaseAllUserLocks()
{
    auto users = Service::serviceManager.userService.getUsers();
    Poco::Logger& logger = serviceLogger();
    for (const auto& user : *users) {
        if (user.id == 0) {
            continue;
        }
        if (isUserLocked(user.id, LOCK_KIND_B)) {
            logger.trace(Poco::format("user is locking B ID[%d]", user.id));
        } else if (isUserLocked(user.id, LOCK_KIND_A)) {
            logger.trace(Poco::format("user is locking A ID[%d]", user.id));
        }
        unlockUser(user.id, LOCK_KIND_ANY);
    }
}

void MainTask::checkTrigger()
{
    auto& userService = Service::serviceManager.userService;
    boost::shared_ptr<boost::ptr_vector<DB::Users>> users;
    {
        clx::unique_lock guard(userService.mutex);
        userService.usersDAO.open(systemPath(PATH_USERS_DB));
        users = userService.usersDAO.selectTriggeredUsers();
    }
    // Only the trigger and the update time are written, so a status that another program changed since the
    // select above is kept.
    auto reset = [&](int userId) {
        clx::unique_lock guard(userService.mutex);
        userService.usersDAO.open(systemPath(PATH_USERS_DB));
        DB::TransactionGuard transaction(userService.usersDAO);
        resetUserTrigger(userService.usersDAO, userId);
        transaction.commit();
    };
    Poco::Logger& logger = serviceLogger();
    for (const auto& user : *users) {
        if (user.id == 0) {
            continue;
        }
        // A user whose reset was refused was queued for that request already: queued again at every check,
        // its companions would run every second. It waits until the reset can be written, and the others'
        // requests are handled meanwhile.
        const bool held = unresetUsers.count(user.id) > 0;
        if (held) {
            if (processQueue.isClosed()) {
                return;
            }
            try {
                reset(user.id);
            } catch (const std::exception&) {
                continue;
            }
            unresetUsers.erase(user.id);
            logger.information(Poco::format("trigger reset written ID[%d]", user.id));
        }
        if (!processQueue.enqueueUser(Poco::AutoPtr<Poco::Notification>(new ProcessNotification(user.id)))) {
            // Stopping: the request stays in the register for the next start.
            return;
        }
        if (held) {
            continue;
        }
        try {
            reset(user.id);
        } catch (const std::exception& e) {
            unresetUsers.insert(user.id);
            logger.error(Poco::format("TRIGGER RESET ERROR ID %d : %s", user.id, exceptionText(e)));
        }
    }
}

void MainTask::checkInterval(Poco::Util::TimerTask&)
{
    auto& userService = Service::serviceManager.userService;
    boost::shared_ptr<boost::ptr_vector<DB::Users>> users;
    {
        clx::unique_lock guard(userService.mutex);
        userService.usersDAO.open(systemPath(PATH_USERS_DB));
        users = userService.usersDAO.selectUsersByStatus(DB::USERS_STATUS_SYNC);
    }
    for (const auto& user : *users) {
        if (user.id != 0 &&
            !processQueue.enqueueUser(Poco::AutoPtr<Poco::Notification>(new ProcessNotification(user.id)))) {
            return;
        }
    }
}

void MainTask::cancel()
{
    // The users queued so far are still finished; no check adds one after the stop request.
    processQueue.close();
    Poco::Task::cancel();
}

void MainTask::onCheckTrigger(Poco::Util::TimerTask&)
{
    checkTrigger();
}

void MainTask::onBackup(Poco::Util::TimerTask&)
{
    backupCalendars();
}

void MainTask::onRemovePassingFiles(Poco::Util::TimerTask&)
{
    removePassingFiles();
}

void MainTask::scheduleJob(Poco::Util::Timer& timer, Job, Poco::Util::TimerTask::Ptr task,
                           std::int64_t firstDelayMs, long periodMs)
{
    // A moment on the timer's own clock: a first run in the past keeps its place, so the timer's fixed-rate
    // rule counts the later runs from it, as it does for a due time that has passed.
    Poco::Clock first;
    first += static_cast<Poco::Clock::ClockDiff>(firstDelayMs) * 1000;
    timer.scheduleAtFixedRate(task, first, periodMs);
}

Poco::AutoPtr<ProcessWorker> MainTask::createWorker(int number)
{
    return Poco::AutoPtr<ProcessWorker>(
        new ProcessWorker(number, &processQueue, settings.maxErrorCount, &serviceLogger()));
}

void MainTask::runTask()
{
    try {
        runScheduler();
    } catch (const std::exception& e) {
        // The end of the service: the task manager tells the server, which stops and ends with 70.
        serviceLogger().critical(exceptionText(e));
        throw;
    } catch (...) {
        serviceLogger().critical("unknown exception in the main task");
        throw;
    }
}

void MainTask::runScheduler()
{
    loadTaskSettings();
    releaseAllUserLocks();

    Poco::Logger& logger = serviceLogger();
    Poco::ThreadPool workerPool(1, 32, 60);
    std::vector<Poco::AutoPtr<ProcessWorker>> workers;
    Poco::Util::Timer timer;
    using Adapter = Poco::Util::TimerTaskAdapter<MainTask>;
    std::vector<Poco::Util::TimerTask::Ptr> jobs;
    auto schedule = [&](Job job, Poco::Util::TimerTask::Ptr task, std::int64_t firstDelayMs, long periodMs) {
        jobs.push_back(task);
        scheduleJob(timer, job, task, firstDelayMs, periodMs);
    };

    // Whatever leaves this function, the stop sequence runs in its order: the timer is cancelled before the
    // workers are woken, the workers are joined before the timer thread, and released only after that.
    // The timer is cancelled job by job, with the same effect as cancelling the timer without waiting (runs not
    // yet started are dropped, a running job goes on): the framework's cancel clears the timer's queue when its
    // thread gets to it, and if the timer's destruction has queued its stop by then, that is cleared too and
    // the destruction waits for the timer thread for ever.
    struct StopSequence {
        std::vector<Poco::Util::TimerTask::Ptr>& jobs;
        ProcessQueue& queue;
        Poco::ThreadPool& pool;
        ~StopSequence()
        {
            for (auto& job : jobs) job->cancel();
            queue.wakeUpAll();
            pool.joinAll();
        }
    } stopSequence{jobs, processQueue, workerPool};

    for (int number = 1; number <= settings.process; ++number) {
        workers.push_back(createWorker(number));
        workerPool.start(*workers.back());
    }

    const long triggerPeriod = settings.checkTrigger * MILLISECONDS_PER_SECOND;
    schedule(Job::CheckTrigger, new Adapter(*this, &MainTask::onCheckTrigger), TRIGGER_FIRST_DELAY_MS,
             triggerPeriod);
    logger.trace(Poco::format("Check Trigger [%ld]", triggerPeriod));

    const long intervalPeriod = settings.checkInterval * MILLISECONDS_PER_MINUTE;
    schedule(Job::CheckInterval, new Adapter(*this, &MainTask::checkInterval), INTERVAL_FIRST_DELAY_MS,
             intervalPeriod);
    logger.trace("INTERVAL [" + std::to_string(intervalPeriod) + "]");

    // Both daily jobs count from the real instant of today's local midnight: the wall-clock time read as
    // UTC would shift them by the zone's offset (to 09:00 at UTC+9).
    const Poco::Timestamp now = clock();
    const Poco::Timestamp midnight = localMidnightOf(now);

    if (settings.backupEnable) {
        const std::int64_t period = backupPeriodMilliseconds(settings.backupInterval);
        // Elapsed hours after midnight, as the framework adds a time span, also across a daylight-saving change.
        const Poco::Timestamp first = midnight + static_cast<Poco::Timestamp::TimeDiff>(period) * 1000;
        schedule(Job::Backup, new Adapter(*this, &MainTask::onBackup), millisecondsBetween(now, first),
                 static_cast<long>(period));
        logger.trace("BACKUP DATE [" + localIso8601(first) + "] INTERVAL [" + std::to_string(period) + "]");
    } else {
        logger.trace("BACKUP DISABLE!!");
    }

    if (settings.removePassingFilesEnable) {
        const Poco::Timestamp first = midnight + static_cast<Poco::Timestamp::TimeDiff>(MILLISECONDS_PER_DAY) * 1000;
        schedule(Job::RemovePassingFiles, new Adapter(*this, &MainTask::onRemovePassingFiles),
                 millisecondsBetween(now, first), MILLISECONDS_PER_DAY);
        logger.trace("REMOVE PASSING FILES DATE [" + localIso8601(first) + "] INTERVAL [" +
                     std::to_string(MILLISECONDS_PER_DAY) + "]");
    } else {
        logger.trace("REMOVE PASSING FILES DISABLE!!");
    }

    // Idle until cancelled with the queue empty, so the ids queued before the stop go to the workers first.
    // When no worker is left to empty the queue, the drain wait gives way to the cancel check.
    while (!sleep(CANCEL_CHECK_MS)) {
        while (!processQueue.empty() && workerPool.used() > 0) {
            Poco::Thread::sleep(QUEUE_DRAIN_MS);
        }
    }
    // The stop sequence runs as stopSequence goes out of scope; then the timer tasks are released and the timer
    // (joining its thread after a running job), the workers in list order and the pool are destroyed, in that
    // order.
}

}  // namespace Torvik
