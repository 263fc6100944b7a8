/*
 * Tests that clx::basic_mutex is re-entrant for its holding thread, exclusive across threads and
 * released by clx::unique_lock during unwinding, and that clx::system_error composes its message,
 * keeps its code and falls back to errno.
 */
#include "TorvikDB/clx/basic_mutex.h"
#include "TorvikDB/clx/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The second guard on the same thread must not deadlock, and its release must leave the outer hold
// in place.
TEST(ClxMutex, TheHoldingThreadMayTakeItAgain) {
    clx::basic_mutex mutex;
    clx::unique_lock outer(mutex);
    {
        clx::unique_lock inner(mutex);
    }
    // Still held by this thread after the inner release: another thread cannot take it.
    bool taken = false;
    std::thread other([&] {
        clx::unique_lock lock(mutex);
        taken = true;
    });
    // The pause gives the other thread time to reach the lock; had the mutex been free, taken
    // would already be true.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken);
    mutex.unlock();  // the outer guard's hold, released early so the other thread can finish
    other.join();
    EXPECT_TRUE(taken);
    mutex.lock();  // give the outer guard its hold back for its own release
}

TEST(ClxMutex, SerialisesThreads) {
    clx::basic_mutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                clx::unique_lock lock(mutex);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Eight threads of 20000 increments each must give 160000; a lost update shows as a smaller
    // count.
    EXPECT_EQ(8 * 20000, counter);
}

TEST(ClxMutex, TheGuardReleasesWhenAnExceptionLeavesTheScope) {
    clx::basic_mutex mutex;
    try {
        clx::unique_lock lock(mutex);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    // The other thread can only set taken if the unwound guard released the mutex; otherwise join
    // would hang.
    bool taken = false;
    std::thread other([&] {
        clx::unique_lock lock(mutex);
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken);
}

TEST(ClxSystemError, ComposesMessageAndSystemText) {
    clx::system_error error("CreateMutex", EAGAIN);
    EXPECT_EQ(EAGAIN, error.code);
    // text stays empty until what() is called on a non-const object, which builds it.
    EXPECT_TRUE(error.text.empty());
    const std::string expected = std::string("CreateMutex: ") + std::strerror(EAGAIN);
    EXPECT_EQ(expected, error.what());
    EXPECT_EQ(expected, error.text);

    const clx::system_error& constError = error;
    // Through a const reference or std::exception the call reaches std::runtime_error::what() and
    // yields the bare message.
    EXPECT_STREQ("CreateMutex", constError.what());
    const std::exception& standard = error;
    EXPECT_STREQ("CreateMutex", standard.what());

    clx::system_error copy(error);
    EXPECT_EQ(EAGAIN, copy.code);
    EXPECT_EQ(expected, copy.text);
}

TEST(ClxSystemError, AnEmptyMessageReadsUnknownException) {
    clx::system_error error("", ENOMEM);
    EXPECT_EQ(std::string("Unknown exception: ") + std::strerror(ENOMEM), error.what());
}

// errno is set just before construction because the one-argument constructor reads it then.
TEST(ClxSystemError, TakesErrnoWhenNoCodeIsGiven) {
    errno = EPERM;
    clx::system_error error("CreateMutex");
    EXPECT_EQ(EPERM, error.code);
}

}  // namespace
