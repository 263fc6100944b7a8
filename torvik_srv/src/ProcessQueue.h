#pragma once
// The queue of user ids between the jobs that pick users (timer thread) and the workers that synchronise them:
// a first-in, first-out notification queue plus the list of the ids that are queued or in work, which keeps a
// user from being queued twice. An id stays in the list from its enqueue until the worker that took it calls
// removeUser after the user's run.
//
// At the stop request the queue is closed: no user is added any more, while the ids queued before are still
// handed out. At the end of the stop the queue is woken for good: wakeUpAll releases every waiting worker, and
// every later dequeue returns nothing at once, whatever the queue still holds.
//
// Thread-safe. The list is guarded by workerMutex1 and then workerMutex2 (always in that order); the
// notification queue has its own lock.

#include <atomic>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Mutex.h>
#include <Poco/Notification.h>
#include <Poco/NotificationQueue.h>

namespace Torvik {

// The two process-wide mutexes of the list of queued ids; workerMutex1 is always taken first.
extern Poco::Mutex workerMutex1;
extern Poco::Mutex workerMutex2;

class ProcessQueue {
public:
    ProcessQueue();
    virtual ~ProcessQueue();
    ProcessQueue(const ProcessQueue&) = delete;
    ProcessQueue& operator=(const ProcessQueue&) = delete;

    // Queues the notification's user unless the id is 0 or already queued or in work; the caller cannot tell
    // which. A notification that is not a ProcessNotification is dropped. Returns false, with nothing added,
    // once the queue is closed.
    bool enqueueUser(Poco::AutoPtr<Poco::Notification> notification);

    // Refuses every later enqueue, for good; what is queued stays.
    void close();
    bool isClosed() const;

    // The next notification in enqueue order, waiting while the queue is empty; null once wakeUpAll has
    // been called. The caller owns the returned reference.
    Poco::AutoPtr<Poco::Notification> waitDequeueNotification();

    // Erases the id from the list of queued ids, if it is there.
    void removeUser(int userId);

    // True when no notification waits in the queue; ids in work do not count.
    bool empty() const;

    // Releases every waiting worker with nothing and leaves the queue woken for good.
    void wakeUpAll();

    // A copy of the list of queued ids, in the order they were added.
    std::vector<int> queuedIds() const;

protected:
    // Called by waitDequeueNotification between its test for the wake-up and each wait; does nothing. A
    // wake-up in this moment finds no waiter to release, which the waits in slices make up for. Tests play
    // the wake-up here.
    virtual void aboutToWait() {}

private:
    mutable Poco::NotificationQueue notifications;
    std::vector<int> ids;
    std::atomic<bool> woken{false};
    // Read and written under workerMutex1 and workerMutex2, so that no enqueue passes a close under way.
    bool closed = false;
};

}  // namespace Torvik
