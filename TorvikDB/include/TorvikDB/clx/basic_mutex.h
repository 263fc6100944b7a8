#pragma once
// clx::basic_mutex and clx::unique_lock: the process-local mutex of the storage services and its scope guard.
// The mutex is owner-reentrant: the thread that holds it may take it again and must release it as often.
// Both are safe to use from several threads; neither can be copied.

#include <memory>

namespace clx {

class basic_mutex {
public:
    // Throws clx::system_error("CreateMutex") when the system cannot create the mutex.
    basic_mutex();
    virtual ~basic_mutex();

    basic_mutex(const basic_mutex&) = delete;
    basic_mutex& operator=(const basic_mutex&) = delete;

    // Blocks until the calling thread holds the mutex.
    void lock();
    // REQUIRES: the calling thread holds the mutex.
    void unlock();

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
};

// Takes the mutex for the lifetime of the guard, released also when an exception leaves the scope.
class unique_lock {
public:
    // REQUIRES: `mutex` outlives the guard.
    explicit unique_lock(basic_mutex& mutex);
    virtual ~unique_lock();

    unique_lock(const unique_lock&) = delete;
    unique_lock& operator=(const unique_lock&) = delete;

private:
    basic_mutex* mutex;
};

}  // namespace clx
