#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>

#include <pthread.h>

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

}  // namespace

void blockTerminationSignals()
{
    sigset_t set = terminationSignals();
    int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (rc != 0) {
        throw Poco::SystemException("cannot block the termination signals", rc);
    }
}

int waitForTerminationSignal()
{
    sigset_t set = terminationSignals();
    int signal = 0;
    int rc;
    while ((rc = sigwait(&set, &signal)) == EINTR) {
    }
    if (rc != 0) {
        throw Poco::SystemException("cannot wait for the termination signals", rc);
    }
    return signal;
}

}  // namespace Torvik
