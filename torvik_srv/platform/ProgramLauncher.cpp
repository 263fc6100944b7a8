#include "ProgramLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <typeinfo>

extern char** environ;

namespace Torvik {

namespace {

std::string systemErrorText(int errorCode) {
    char buffer[256];
    // GNU strerror_r returns the text, which need not live in the buffer.
    return std::string(strerror_r(errorCode, buffer, sizeof buffer));
}

// posix_spawn attributes and file actions own resources; these keep them released on every way out.
class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
    bool ok_;
};

class SpawnFileActions {
public:
    SpawnFileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnFileActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_;
};

}  // namespace

ProgramRunException::ProgramRunException(const std::string& program, const std::string& reason,
                                             int errorCode)
    : Poco::SystemException("Cannot run process", program + ": " + reason, errorCode),
      whatText_(displayText()) {}

ProgramRunException::~ProgramRunException() noexcept = default;

const char* ProgramRunException::what() const noexcept { return whatText_.c_str(); }
const char* ProgramRunException::className() const noexcept { return typeid(*this).name(); }
Poco::Exception* ProgramRunException::clone() const { return new ProgramRunException(*this); }
void ProgramRunException::rethrow() const { throw *this; }

int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingDirectory) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    SpawnFileActions actions;
    if (!attributes.ok() || !actions.ok()) {
        throw ProgramRunException(program, "cannot prepare the process attributes", ENOMEM);
    }
    // The service blocks its termination signals in every thread; a child must not inherit that, nor any
    // disposition changed by a library, or it could not be stopped the ordinary way.
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    sigset_t allSignals;
    sigfillset(&allSignals);
    int rc = posix_spawnattr_setsigmask(attributes.get(), &emptyMask);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(attributes.get(), &allSignals);
    if (rc == 0) rc = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Database connections and the lock file of the service must not leak into the companion programs,
    // whatever flags their opener used.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    if (rc == 0) rc = posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory.c_str());
    if (rc != 0) throw ProgramRunException(program, systemErrorText(rc), rc);

    pid_t pid = 0;
    // glibc reports a failing chdir or exec of the child as the result of posix_spawn itself, so a program
    // that cannot be started is an error here and never a child that exits with a made-up code.
    rc = posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (rc != 0) throw ProgramRunException(program, systemErrorText(rc), rc);

    int status = 0;
    for (;;) {
        pid_t waited = waitpid(pid, &status, 0);
        if (waited == pid) break;
        if (waited < 0 && errno != EINTR) {
            int error = errno;
            throw ProgramRunException(program, "cannot wait for it: " + systemErrorText(error), error);
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return SIGNALLED_EXIT_BASE + WTERMSIG(status);
    return SIGNALLED_EXIT_BASE;
}

}  // namespace Torvik
