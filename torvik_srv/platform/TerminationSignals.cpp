#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdint>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <Poco/Exception.h>

namespace Torvik {

namespace {

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGHUP);
    return set;
}

// Closes a descriptor at the end of a scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

}  // namespace

void blockTerminationSignals()
{
    sigset_t set = terminationSignals();
    int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (rc != 0) {
        throw Poco::SystemException("cannot block the termination signals", rc);
    }
}

TerminationWait::TerminationWait() : wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (wakeUp < 0) {
        throw Poco::SystemException("cannot make the wake-up of the termination wait", errno);
    }
}

TerminationWait::~TerminationWait()
{
    ::close(wakeUp);
}

int TerminationWait::wait()
{
    // The signals stay blocked: a signalfd reports them as pending and reading it consumes one.
    const sigset_t set = terminationSignals();
    const Descriptor signals(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (signals.get() < 0) {
        throw Poco::SystemException("cannot wait for the termination signals", errno);
    }
    for (;;) {
        pollfd watched[2] = {{wakeUp, POLLIN, 0}, {signals.get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw Poco::SystemException("cannot wait for the termination signals", errno);
        }
        // The wake-up is never read, so that every later wait ends at once as well.
        if (watched[0].revents != 0) return 0;
        if (watched[1].revents != 0) {
            signalfd_siginfo info{};
            const ssize_t n = ::read(signals.get(), &info, sizeof info);
            if (n == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                throw Poco::SystemException("cannot read the termination signal", errno);
            }
        }
    }
}

void TerminationWait::interrupt() noexcept
{
    const std::uint64_t one = 1;
    // Only a counter at its maximum refuses the write, and that is interrupted already.
    [[maybe_unused]] const ssize_t ignored = ::write(wakeUp, &one, sizeof one);
}

}  // namespace Torvik
