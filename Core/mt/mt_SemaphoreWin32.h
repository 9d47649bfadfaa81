// A counting semaphore with a maximum. Failures of the system calls are reported as SystemError.
#pragma once

#include "Core/base/Error.h"

#include <pthread.h>

class SemaphoreWin32 : public ErrorSource {
public:
    // Asserts "n >= 0 && max > 0 && n <= max"; the creation is attempted anyway and fails for
    // those values with "cannot create semaphore", leaving the semaphore without a handle.
    SemaphoreWin32(i32 n, i32 max);
    // The same with max = n.
    explicit SemaphoreWin32(i32 n);
    ~SemaphoreWin32() override;

    SemaphoreWin32(const SemaphoreWin32&) = delete;
    SemaphoreWin32& operator=(const SemaphoreWin32&) = delete;

    // Releases count units. A count below 1, or one that would lift the semaphore past its
    // maximum, releases nothing and reports "cannot signal semaphore". Nothing without a handle.
    void signal(i32 count = 1);
    // Takes one unit, blocking until one is free; nothing without a handle.
    void wait();
    // Takes one unit when one becomes free within ms + 1 milliseconds: true; false on time-out,
    // without a handle, or after "wait for semaphore failed".
    bool try_wait(u32 ms);

    bool has_handle() const { return _handle; }

private:
    bool _handle = false;
    i32 _count = 0; // guarded by _mutex
    i32 _max = 0;
    pthread_mutex_t _mutex;
    pthread_cond_t _cond; // on the monotonic clock
};
