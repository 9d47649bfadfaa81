#include "Core/mt/mt_SemaphoreWin32.h"

#include "Core/base/Debug.h"

#include <cerrno>
#include <ctime>

SemaphoreWin32::SemaphoreWin32(i32 n, i32 max) {
    ASSERT(n >= 0 && max > 0 && n <= max);
    if (!(n >= 0 && max > 0 && n <= max)) {
        error(SystemError, "cannot create semaphore");
        return;
    }
    pthread_condattr_t attr;
    if (pthread_mutex_init(&_mutex, nullptr) != 0) {
        error(SystemError, "cannot create semaphore");
        return;
    }
    bool created = pthread_condattr_init(&attr) == 0;
    if (created) {
        created = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&_cond, &attr) == 0;
        pthread_condattr_destroy(&attr);
    }
    if (!created) {
        pthread_mutex_destroy(&_mutex);
        error(SystemError, "cannot create semaphore");
        return;
    }
    _count = n;
    _max = max;
    _handle = true;
}

SemaphoreWin32::SemaphoreWin32(i32 n) : SemaphoreWin32(n, n) {}

SemaphoreWin32::~SemaphoreWin32() {
    if (!_handle)
        return;
    pthread_cond_destroy(&_cond);
    pthread_mutex_destroy(&_mutex);
}

void SemaphoreWin32::signal(i32 count) {
    if (!_handle)
        return;
    if (pthread_mutex_lock(&_mutex) != 0) {
        error(SystemError, "cannot signal semaphore");
        return;
    }
    const bool fits = count > 0 && count <= _max - _count;
    if (fits) {
        _count += count;
        if (count == 1)
            pthread_cond_signal(&_cond);
        else
            pthread_cond_broadcast(&_cond);
    }
    pthread_mutex_unlock(&_mutex);
    if (!fits)
        error(SystemError, "cannot signal semaphore");
}

void SemaphoreWin32::wait() {
    if (!_handle)
        return;
    if (pthread_mutex_lock(&_mutex) != 0) {
        error(SystemError, "wait for semaphore failed");
        return;
    }
    int rc = 0;
    while (_count == 0 && rc == 0)
        rc = pthread_cond_wait(&_cond, &_mutex);
    if (rc == 0)
        --_count;
    pthread_mutex_unlock(&_mutex);
    if (rc != 0)
        error(SystemError, "wait for semaphore failed");
}

bool SemaphoreWin32::try_wait(u32 ms) {
    if (!_handle)
        return false;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const u64 wait_ms = u64(ms) + 1;
    deadline.tv_sec += time_t(wait_ms / 1000);
    deadline.tv_nsec += long(wait_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    if (pthread_mutex_lock(&_mutex) != 0) {
        error(SystemError, "wait for semaphore failed");
        return false;
    }
    int rc = 0;
    while (_count == 0 && rc == 0)
        rc = pthread_cond_timedwait(&_cond, &_mutex, &deadline);
    const bool taken = _count > 0;
    if (taken)
        --_count;
    pthread_mutex_unlock(&_mutex);
    if (!taken && rc != ETIMEDOUT) {
        error(SystemError, "wait for semaphore failed");
        return false;
    }
    return taken;
}
