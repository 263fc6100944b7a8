#pragma once
// The termination request of the service: SIGINT, SIGTERM, SIGQUIT or SIGHUP (the console closed). The signals
// are blocked in the main thread before any other thread exists, so every thread inherits the block and the
// signals stay pending until the main thread waits for them; a signal that comes during start-up still ends
// in the orderly stop.
//
// blockTerminationSignals is for the top of main only; waitForTerminationSignal may be called by one thread.

namespace Torvik {

// Blocks the termination signals in the calling thread (and so in every thread it starts later).
// REQUIRES: called before the program starts any thread.
void blockTerminationSignals();

// Waits until one of the termination signals is pending and consumes it; returns its number.
// REQUIRES: blockTerminationSignals ran in this process before any thread was started.
int waitForTerminationSignal();

}  // namespace Torvik
