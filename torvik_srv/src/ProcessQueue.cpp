#include "ProcessQueue.h"

#include <algorithm>

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include "ProcessNotification.h"
#include "ServiceLogger.h"

namespace Torvik {

Poco::Mutex workerMutex1;
Poco::Mutex workerMutex2;

namespace {

// Poco's wakeUpAll releases only the threads that wait at that moment; a worker that is between its test of
// the woken flag and its wait would sleep on. Waiting in slices bounds that window without a busy loop.
constexpr long WAIT_SLICE_MS = 200;

}  // namespace

ProcessQueue::ProcessQueue() = default;

ProcessQueue::~ProcessQueue() = default;

bool ProcessQueue::enqueueUser(Poco::AutoPtr<Poco::Notification> notification)
{
    auto* process = dynamic_cast<ProcessNotification*>(notification.get());
    const int userId = process == nullptr ? 0 : process->userId;
    Poco::Mutex::ScopedLock first(workerMutex1);
    Poco::Mutex::ScopedLock second(workerMutex2);
    if (closed) {
        return false;
    }
    if (userId == 0 || std::find(ids.begin(), ids.end(), userId) != ids.end()) {
        return true;
    }
    // The id is listed before its notification can be dequeued, so a worker never removes an id that has
    // not been added yet.
    ids.push_back(userId);
    notifications.enqueueNotification(notification);
    serviceLogger().trace(Poco::format("ADD NOTIFICATION ID %d", userId));
    return true;
}

void ProcessQueue::close()
{
    Poco::Mutex::ScopedLock first(workerMutex1);
    Poco::Mutex::ScopedLock second(workerMutex2);
    closed = true;
}

bool ProcessQueue::isClosed() const
{
    Poco::Mutex::ScopedLock first(workerMutex1);
    Poco::Mutex::ScopedLock second(workerMutex2);
    return closed;
}

Poco::AutoPtr<Poco::Notification> ProcessQueue::waitDequeueNotification()
{
    while (!woken.load()) {
        aboutToWait();
        Poco::AutoPtr<Poco::Notification> next(notifications.waitDequeueNotification(WAIT_SLICE_MS));
        if (woken.load()) {
            // Taken in the moment of the wake-up: it stays unprocessed like the rest of the queue.
            return {};
        }
        if (next) {
            return next;
        }
    }
    return {};
}

void ProcessQueue::removeUser(int userId)
{
    Poco::Mutex::ScopedLock first(workerMutex1);
    Poco::Mutex::ScopedLock second(workerMutex2);
    auto found = std::find(ids.begin(), ids.end(), userId);
    if (found == ids.end()) {
        return;
    }
    ids.erase(found);
    serviceLogger().trace(Poco::format("REMOVE NOTIFICATION ID %d", userId));
}

bool ProcessQueue::empty() const
{
    return notifications.empty();
}

void ProcessQueue::wakeUpAll()
{
    woken.store(true);
    notifications.wakeUpAll();
}

std::vector<int> ProcessQueue::queuedIds() const
{
    Poco::Mutex::ScopedLock first(workerMutex1);
    Poco::Mutex::ScopedLock second(workerMutex2);
    return ids;
}

}  // namespace Torvik
