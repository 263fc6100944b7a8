#pragma once
// The service program's application: a Poco::Util::ServerApplication that defines the option "help", loads the
// configuration files and starts the framework's logging, fixes the home directory of the installation, refuses
// to run while another instance holds the lock file "torvik_srv.lck" in the bin directory, writes the start and
// stop records and runs the main task until the termination request.
//
// Exit codes: 0 (orderly end, help), 69 (another instance runs), 70 (an exception left main or the main task, or
// the command line was invalid), 73 (the lock file cannot be created), 78 (an exception left initialize, e.g. a
// configuration file that is not a readable regular file or cannot be parsed).
//
// The main task fails only by an exception (it has logged the text at critical priority by then); the program
// then stops as after a termination request, writes the stop record and ends with 70, so that a service
// manager's restart policy applies.
//
// A termination signal is taken from the start record on, by a thread of its own, also while the main thread
// waits for a busy database. The stop request (a signal or the main task's failure) ends every wait of the
// storage library's retry policy at once: what waited then fails as if its attempts had run out, with its
// reason in the log, so the program ends within seconds; a companion program that runs is still waited for.
//
// One object per process, used by the main thread; the framework's application instance for the whole run.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Util/ServerApplication.h>

namespace Poco {
class TaskFailedNotification;
namespace Util {
class AbstractConfiguration;
class OptionSet;
}  // namespace Util
}  // namespace Poco

namespace Torvik {

class TerminationWait;

// The name of the single-instance lock file in the bin directory.
extern const std::string INSTANCE_LOCK_FILE_NAME;  // "torvik_srv.lck"

// The home directory by the configuration: "hovantas.home" (a relative path made absolute against the current
// directory), else two levels above "application.dir", else two levels above the current directory; without
// a trailing separator unless it is the root. Throws Poco::InvalidArgumentException for an empty text.
std::string homeDirectoryFromConfig(const Poco::Util::AbstractConfiguration& config);

class TorvikServer : public Poco::Util::ServerApplication {
public:
    TorvikServer();
    ~TorvikServer() override;
    TorvikServer(const TorvikServer&) = delete;
    TorvikServer& operator=(const TorvikServer&) = delete;

    // Processes the command line and runs the application; returns the exit code. An option that the
    // framework does not know, or a bad option argument, gives 70.
    int runCommandLine(int argc, char** argv);

protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    int main(const std::vector<std::string>& args) override;

    // Returns when the termination request has come (a termination signal) or the main task has failed.
    // Tests replace it.
    virtual void waitForTerminationRequest();

    // Fixes the home directory, hands it and the command name to the storage library and logs the
    // environment.
    void setUpEnvironment();

private:
    void handleHelp(const std::string& name, const std::string& value);
    void displayHelp();
    // Refuses, before the framework reads them, configuration files that are not readable regular files: the
    // framework's reader spins for ever on a directory, and would block on a named pipe.
    void checkConfigurationFiles() const;
    // Runs on the main task's thread when an exception has left it.
    void onTaskFailed(const Poco::AutoPtr<Poco::TaskFailedNotification>& notification);
    // Ends the wait for the termination request and the storage library's retries. `signal` is the
    // termination signal (0 for none); `failure`, when given, is why signals can no longer be waited for and
    // leaves main. Any thread.
    void requestStop(int signal, std::exception_ptr failure);

    bool helpRequested = false;
    // Set when initialize begins: a configuration error before it can only come from the command line.
    bool initializeEntered = false;
    std::atomic<bool> mainTaskFailed{false};
    std::unique_ptr<TerminationWait> terminationWait;
    std::mutex stopMutex;
    std::condition_variable stopChanged;
    bool stopRequested = false;               // under stopMutex
    std::exception_ptr listenerFailure;       // under stopMutex
};

}  // namespace Torvik
