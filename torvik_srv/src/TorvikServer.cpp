#include "TorvikServer.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/NObserver.h>
#include <Poco/Path.h>
#include <Poco/TaskManager.h>
#include <Poco/TaskNotification.h>
#include <Poco/ThreadPool.h>
#include <Poco/Util/AbstractConfiguration.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionCallback.h>
#include <Poco/Util/OptionSet.h>

#include "InstanceLock.h"
#include "MainTask.h"
#include "ServiceConstants.h"
#include "ServiceErrorHandler.h"
#include "ServiceRecord.h"
#include "TaskClock.h"
#include "TerminationSignals.h"
#include "TorvikDB/PathKind.h"
#include "TorvikDB/RetryPolicy.h"
#include "TorvikDB/ServiceManager.h"

namespace Torvik {

const std::string INSTANCE_LOCK_FILE_NAME = "torvik_srv.lck";

namespace {

// The thread pool of the task manager has the framework's default shape; it is the server's own so that its
// threads end with main.
constexpr int TASK_POOL_MIN_THREADS = 2;
constexpr int TASK_POOL_MAX_THREADS = 16;
constexpr int TASK_POOL_IDLE_SECONDS = 60;

// The extensions of the configuration files that the framework looks for, in the order it loads them.
const char* const CONFIGURATION_EXTENSIONS[] = {"properties", "ini", "json", "xml"};

void requireReadableRegularFile(const std::string& path)
{
    const Poco::File file(path);
    if (file.isDirectory()) {
        throw Poco::FileException("configuration file is a directory", path);
    }
    if (!file.isFile()) {
        throw Poco::FileException("configuration file is not a regular file", path);
    }
    // Opening is the one test that holds for every user, the superuser included.
    if (!std::ifstream(path).is_open()) {
        throw Poco::FileAccessDeniedException("configuration file cannot be read", path);
    }
}

std::string withoutTrailingSeparator(std::string text)
{
    if (text.size() > 1 && text.back() == Poco::Path::separator()) {
        text.pop_back();
    }
    return text;
}

// Cancels and joins every task on the way out of main, also when the stop record fails, so that no thread
// of the service outlives main.
class TaskStopper {
public:
    explicit TaskStopper(Poco::TaskManager& manager) : manager(manager) {}
    ~TaskStopper()
    {
        manager.cancelAll();
        manager.joinAll();
    }
    TaskStopper(const TaskStopper&) = delete;
    TaskStopper& operator=(const TaskStopper&) = delete;

private:
    Poco::TaskManager& manager;
};

// Waits for the termination signals on a thread of its own from the start record on, so that a signal is
// taken also while the main thread itself waits for a busy database (the start record, the stop record).
// Ends its thread when destroyed.
class StopListener {
public:
    StopListener(TerminationWait& wait, std::function<void(int signal, std::exception_ptr failure)> onEnd)
        : wait(wait), thread([this, onEnd] {
              try {
                  const int signal = this->wait.wait();
                  if (signal != 0) onEnd(signal, nullptr);
              } catch (...) {
                  onEnd(0, std::current_exception());
              }
          })
    {
    }
    ~StopListener()
    {
        wait.interrupt();
        thread.join();
    }
    StopListener(const StopListener&) = delete;
    StopListener& operator=(const StopListener&) = delete;

private:
    TerminationWait& wait;
    std::thread thread;
};

// A clock set through the environment, for watching the schedule without waiting for midnight. It is logged at
// warning priority so that it cannot pass unnoticed in a real installation.
void applyTestClock(MainTask& task, Poco::Logger& logger)
{
    const char* text = std::getenv(TEST_CLOCK_VARIABLE);
    if (text == nullptr) return;
    const std::optional<Poco::Timestamp> start = testClockStart(text);
    if (!start) {
        logger.warning(std::string(TEST_CLOCK_VARIABLE) + " ignored, not a number of seconds: " + text);
        return;
    }
    task.setClock(clockStartingAt(*start));
    logger.warning(std::string(TEST_CLOCK_VARIABLE) + ": the main task's clock starts at " + localIso8601(*start));
}

}  // namespace

std::string homeDirectoryFromConfig(const Poco::Util::AbstractConfiguration& config)
{
    Poco::Path home;
    if (config.hasProperty("hovantas.home")) {
        const std::string configured = config.getString("hovantas.home");
        if (configured.empty()) {
            throw Poco::InvalidArgumentException("hovantas.home is empty");
        }
        // The companion programs run in bin, so a relative home must not depend on the current directory.
        home = Poco::Path(configured);
        home.makeAbsolute();
    } else if (config.hasProperty("application.dir")) {
        home = Poco::Path(config.getString("application.dir")).parent().parent();
    } else {
        home = Poco::Path(Poco::Path::current()).parent().parent();
    }
    std::string text = withoutTrailingSeparator(home.toString());
    if (text.empty()) {
        throw Poco::InvalidArgumentException("empty home directory");
    }
    return text;
}

TorvikServer::TorvikServer() : terminationWait(new TerminationWait) {}

TorvikServer::~TorvikServer() = default;

int TorvikServer::runCommandLine(int argc, char** argv)
{
    int rc = Poco::Util::ServerApplication::run(argc, argv);
    // The framework ends a failed command line with 78, like a failed initialize; ours is 70.
    if (rc == EXIT_CONFIG && !initializeEntered) {
        rc = EXIT_SOFTWARE;
    }
    return rc;
}

void TorvikServer::initialize(Poco::Util::Application& self)
{
    initializeEntered = true;
    checkConfigurationFiles();
    loadConfiguration();
    Poco::Util::ServerApplication::initialize(self);
    logger().information("starting up");
}

void TorvikServer::uninitialize()
{
    logger().information("shutting down");
    Poco::Util::ServerApplication::uninitialize();
}

void TorvikServer::defineOptions(Poco::Util::OptionSet& options)
{
    Poco::Util::ServerApplication::defineOptions(options);
    options.addOption(Poco::Util::Option("help", "h", "display help information on command line arguments")
                          .required(false)
                          .repeatable(false)
                          .callback(Poco::Util::OptionCallback<TorvikServer>(this, &TorvikServer::handleHelp)));
}

void TorvikServer::handleHelp(const std::string&, const std::string&)
{
    helpRequested = true;
    displayHelp();
    stopOptionsProcessing();
}

void TorvikServer::displayHelp()
{
    Poco::Util::HelpFormatter formatter(options());
    formatter.setCommand(commandName());
    formatter.setUsage("OPTIONS");
    formatter.setHeader("hovanta's roza ruz ideriraroro server application");
    formatter.format(std::cout);
}

void TorvikServer::checkConfigurationFiles() const
{
    // The framework's own lookup: the program's base name with each extension, in the program's directory and
    // then in each directory above it; the first file found for an extension is the one it loads.
    for (const char* extension : CONFIGURATION_EXTENSIONS) {
        Poco::Path path(commandName());
        path.setExtension(extension);
        if (findFile(path)) {
            requireReadableRegularFile(path.toString());
        }
    }
}

void TorvikServer::onTaskFailed(const Poco::AutoPtr<Poco::TaskFailedNotification>&)
{
    mainTaskFailed = true;
    requestStop(0, nullptr);
}

void TorvikServer::requestStop(int signal, std::exception_ptr failure)
{
    if (signal != 0) {
        logger().debug(Poco::format("termination request (signal %d)", signal));
    }
    // Whoever waits for a busy database, the workers and the checks included, gives up once the policy's stop
    // allowance has run out, so that the stop ends within seconds instead of after ten minutes, while a lock of a
    // moment still costs neither the stop record nor a queued user's run.
    DB::RetryPolicy::instance().requestStop();
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        stopRequested = true;
        if (failure && !listenerFailure) listenerFailure = failure;
    }
    stopChanged.notify_all();
}

void TorvikServer::setUpEnvironment()
{
    const std::string home = homeDirectoryFromConfig(config());
    Service::ServiceManager::setEnvironment(home, commandName());
    logger().information(Poco::format("application.version = %s", APPLICATION_VERSION));
    logger().debug("system.currentDir = " + config().getString("system.currentDir", ""));
    logger().information("application.dir = " + home);
}

void TorvikServer::waitForTerminationRequest()
{
    std::unique_lock<std::mutex> lock(stopMutex);
    stopChanged.wait(lock, [this] { return stopRequested; });
    if (listenerFailure) {
        std::rethrow_exception(listenerFailure);
    }
}

int TorvikServer::main(const std::vector<std::string>&)
{
    if (helpRequested) {
        return EXIT_OK;
    }
    setUpEnvironment();

    logger().debug("check multiple starts");
    const std::string lockPath = systemPath(PATH_BIN) + Poco::Path::separator() + INSTANCE_LOCK_FILE_NAME;
    logger().debug("lock file: " + lockPath);
    InstanceLock instanceLock(lockPath);
    switch (instanceLock.acquire()) {
    case InstanceLock::Result::CannotCreate:
        logger().error("coundn't open lock file: " + lockPath);  // spelling kept: operators match on it
        return EXIT_CANTCREAT;
    case InstanceLock::Result::HeldElsewhere:
        logger().information("detected multiple starts");
        return EXIT_UNAVAILABLE;
    case InstanceLock::Result::Acquired:
        break;
    }

    StopListener listener(*terminationWait,
                          [this](int signal, std::exception_ptr failure) { requestStop(signal, failure); });
    writeServiceRecord(0, LOG_CODE_SERVICE_START, LOG_MESSAGE_SERVICE_START);

    ServiceErrorHandler errorHandler;
    ScopedErrorHandler installedHandler(errorHandler);
    Poco::ThreadPool taskPool(TASK_POOL_MIN_THREADS, TASK_POOL_MAX_THREADS, TASK_POOL_IDLE_SECONDS);
    {
        Poco::TaskManager taskManager(taskPool);
        taskManager.addObserver(
            Poco::NObserver<TorvikServer, Poco::TaskFailedNotification>(*this, &TorvikServer::onTaskFailed));
        TaskStopper stopper(taskManager);
        Poco::AutoPtr<MainTask> task(new MainTask);
        applyTestClock(*task, logger());
        // The manager takes a reference of its own.
        taskManager.start(task.duplicate());

        // Also ends when the main task fails: the stop then runs as after a signal, and the exit code tells the
        // service manager that the program failed, so that its restart policy applies.
        waitForTerminationRequest();

        writeServiceRecord(0, LOG_CODE_SERVER_SHUTDOWN, LOG_MESSAGE_SERVER_SHUTDOWN);
        // The stopper cancels the main task and waits for its stop sequence.
    }
    taskPool.joinAll();
    return mainTaskFailed ? EXIT_SOFTWARE : EXIT_OK;
}

}  // namespace Torvik
