#pragma once
// The termination request of the service: SIGINT, SIGTERM, SIGQUIT or SIGHUP (the console closed). The signals
// are blocked in the main thread before any other thread exists, so every thread inherits the block and the
// signals stay pending until the main thread waits for them; a signal that comes during start-up still ends in
// the orderly stop.
//
// blockTerminationSignals is for the top of main only. A TerminationWait is waited on by one thread; any thread
// may interrupt it.

namespace Torvik {

// Blocks the termination signals in the calling thread (and so in every thread it starts later).
// REQUIRES: called before the program starts any thread.
void blockTerminationSignals();

// The wait for the termination request, which another thread can also end: the service stops on its own when
// its main task fails, and the main thread must not sleep on waiting for a signal nobody sends.
class TerminationWait {
public:
    // Throws Poco::SystemException when the means of interruption cannot be had.
    TerminationWait();
    ~TerminationWait();
    TerminationWait(const TerminationWait&) = delete;
    TerminationWait& operator=(const TerminationWait&) = delete;

    // Waits until one of the termination signals is pending, consumes it and returns its number; or returns 0
    // once interrupt() has been called (at once if it was called before), leaving pending signals alone.
    // REQUIRES: blockTerminationSignals ran in this process before any thread was started.
    int wait();

    // Ends the current wait and every later one. Safe from any thread, any number of times.
    void interrupt() noexcept;

private:
    int wakeUp;  // an eventfd, readable once interrupted
};

}  // namespace Torvik
