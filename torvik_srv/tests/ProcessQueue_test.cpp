#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "ProcessNotification.h"
#include "ProcessQueue.h"
#include "ServiceTestSupport.h"

using namespace Torvik;
using TorvikSrvTest::eventually;
using TorvikSrvTest::TestApplication;

namespace {

Poco::AutoPtr<Poco::Notification> userNotification(int id)
{
    return Poco::AutoPtr<Poco::Notification>(new ProcessNotification(id));
}

int dequeuedId(ProcessQueue& queue)
{
    Poco::AutoPtr<Poco::Notification> next = queue.waitDequeueNotification();
    auto* process = dynamic_cast<ProcessNotification*>(next.get());
    return process ? process->userId : -1;
}

class ProcessQueueTest : public ::testing::Test {
protected:
    TestApplication app;
    ProcessQueue queue;
};

}  // namespace

TEST_F(ProcessQueueTest, KeepsEnqueueOrderAndDropsDuplicatesAndIdZero)
{
    for (int id : {7, 3, 7, 0, 9, 3}) {
        queue.enqueueUser(userNotification(id));
    }
    EXPECT_EQ(queue.queuedIds(), (std::vector<int>{7, 3, 9}));
    EXPECT_EQ(app.log().count("ADD NOTIFICATION ID 7", Poco::Message::PRIO_TRACE), 1);
    EXPECT_FALSE(app.log().containsPrefix("ADD NOTIFICATION ID 0"));
    EXPECT_EQ(dequeuedId(queue), 7);
    EXPECT_EQ(dequeuedId(queue), 3);
    EXPECT_EQ(dequeuedId(queue), 9);
    EXPECT_TRUE(queue.empty());
}

TEST_F(ProcessQueueTest, AnIdInWorkIsNotQueuedAgainUntilRemoved)
{
    queue.enqueueUser(userNotification(5));
    EXPECT_EQ(dequeuedId(queue), 5);
    // Dequeued but not finished: the queue is empty, yet the id still blocks a second enqueue.
    EXPECT_TRUE(queue.empty());
    queue.enqueueUser(userNotification(5));
    EXPECT_TRUE(queue.empty());

    queue.removeUser(5);
    EXPECT_EQ(app.log().count("REMOVE NOTIFICATION ID 5", Poco::Message::PRIO_TRACE), 1);
    queue.enqueueUser(userNotification(5));
    EXPECT_FALSE(queue.empty());
    EXPECT_EQ(queue.queuedIds(), std::vector<int>{5});
}

TEST_F(ProcessQueueTest, RemovingAnAbsentIdDoesNothingAndKeepsTheOrderOfTheRest)
{
    for (int id : {1, 2, 3}) queue.enqueueUser(userNotification(id));
    queue.removeUser(2);
    queue.removeUser(42);
    EXPECT_EQ(queue.queuedIds(), (std::vector<int>{1, 3}));
    EXPECT_FALSE(app.log().containsPrefix("REMOVE NOTIFICATION ID 42"));
}

TEST_F(ProcessQueueTest, OtherNotificationsAreDropped)
{
    queue.enqueueUser(Poco::AutoPtr<Poco::Notification>(new Poco::Notification));
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.queuedIds().empty());
}

TEST_F(ProcessQueueTest, WakeUpReleasesWaitingThreadsWithNothing)
{
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (!queue.waitDequeueNotification()) ++released;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.wakeUpAll();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 4);
}

TEST_F(ProcessQueueTest, WokenForGoodEveryLaterDequeueReturnsNothingAtOnce)
{
    queue.enqueueUser(userNotification(1));
    queue.wakeUpAll();
    // A job still running at the stop may queue more; nothing comes out any more, without waiting.
    queue.enqueueUser(userNotification(2));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(queue.waitDequeueNotification());
    }
    // Waiting even one slice of the dequeue's wait per call would take 600 ms; a loaded machine stays far
    // below that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_FALSE(queue.empty());
}

TEST_F(ProcessQueueTest, ThreadsThatStartWaitingAfterTheWakeUpEndToo)
{
    queue.wakeUpAll();
    std::atomic<int> ended{0};
    std::vector<std::thread> late;
    for (int i = 0; i < 8; ++i) {
        late.emplace_back([&] {
            queue.waitDequeueNotification();
            ++ended;
        });
    }
    EXPECT_TRUE(eventually([&] { return ended.load() == 8; }, std::chrono::milliseconds(2000)));
    for (auto& thread : late) thread.join();
}

namespace {

// A queue woken in the moment between a waiter's test for the wake-up and its wait: the framework's wake-up
// finds nobody waiting yet and releases no one.
class WokenBeforeTheWaitQueue : public ProcessQueue {
protected:
    void aboutToWait() override
    {
        if (!wokeOnce.exchange(true)) wakeUpAll();
    }

private:
    std::atomic<bool> wokeOnce{false};
};

}  // namespace

TEST_F(ProcessQueueTest, AWaiterThatStartsWaitingJustAfterTheWakeUpEndsToo)
{
    WokenBeforeTheWaitQueue late;
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        EXPECT_FALSE(late.waitDequeueNotification());
        ended = true;
    });
    const bool endedInTime = eventually([&] { return ended.load(); }, std::chrono::milliseconds(3000));
    // A waiter that would sleep on is released by a notification, so that the test can end and fail.
    if (!endedInTime) late.enqueueUser(userNotification(1));
    waiter.join();
    EXPECT_TRUE(endedInTime) << "the waiter slept through the wake-up";
}

TEST_F(ProcessQueueTest, ConcurrentProducersAndConsumersHandEachIdToOneConsumer)
{
    constexpr int IDS = 500;
    std::mutex seenMutex;
    std::multiset<int> seen;
    std::set<int> inWork;
    int handedTwice = 0;
    std::vector<std::thread> consumers;
    for (int c = 0; c < 4; ++c) {
        consumers.emplace_back([&] {
            for (;;) {
                Poco::AutoPtr<Poco::Notification> next = queue.waitDequeueNotification();
                if (!next) return;
                int id = dynamic_cast<ProcessNotification&>(*next).userId;
                {
                    std::lock_guard<std::mutex> guard(seenMutex);
                    seen.insert(id);
                    if (!inWork.insert(id).second) ++handedTwice;
                }
                std::this_thread::yield();
                {
                    std::lock_guard<std::mutex> guard(seenMutex);
                    inWork.erase(id);
                }
                queue.removeUser(id);
            }
        });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        producers.emplace_back([&] {
            for (int id = 1; id <= IDS; ++id) queue.enqueueUser(userNotification(id));
        });
    }
    for (auto& producer : producers) producer.join();
    ASSERT_TRUE(eventually([&] { return queue.empty() && queue.queuedIds().empty(); }));
    queue.wakeUpAll();
    for (auto& consumer : consumers) consumer.join();

    // Each id was handed out at least once and never to two consumers at the same time; the second producer
    // may queue it again after its removal.
    EXPECT_EQ(handedTwice, 0);
    std::set<int> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(IDS));
    EXPECT_LE(seen.size(), static_cast<size_t>(2 * IDS));
}
