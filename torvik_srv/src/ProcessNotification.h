#pragma once
// One queued user id: what the trigger and interval checks hand to the workers through the ProcessQueue.
// Reference-counted like every Poco::Notification; immutable after construction, so any thread may read it.

#include <Poco/Notification.h>

namespace Torvik {

class ProcessNotification : public Poco::Notification {
public:
    explicit ProcessNotification(int userId) : userId(userId) {}

    const int userId;

protected:
    ~ProcessNotification() override = default;
};

}  // namespace Torvik
