// clx::basic_mutex on POSIX: a recursive pthread mutex stands in for the owner-reentrant Win32 mutex.
#include "TorvikDB/clx/basic_mutex.h"
#include "TorvikDB/clx/system_error.h"

#include <pthread.h>

namespace clx {

struct basic_mutex::Handle {
    pthread_mutex_t mutex;
};

basic_mutex::basic_mutex() : handle(new Handle) {
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result == 0) {
        result = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        if (result == 0) result = pthread_mutex_init(&handle->mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    if (result != 0) throw system_error("CreateMutex", result);
}

basic_mutex::~basic_mutex() { pthread_mutex_destroy(&handle->mutex); }

// As with the wait on the Win32 handle, the result is not examined: a recursive mutex can only fail
// here on misuse (an unlock by a thread that does not hold it).
void basic_mutex::lock() { pthread_mutex_lock(&handle->mutex); }

void basic_mutex::unlock() { pthread_mutex_unlock(&handle->mutex); }

unique_lock::unique_lock(basic_mutex& mutex) : mutex(&mutex) { this->mutex->lock(); }

unique_lock::~unique_lock() { mutex->unlock(); }

}  // namespace clx
