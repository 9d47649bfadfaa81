// A signal that threads wait for. An auto-reset event lets one waiter through per signal and then
// resets itself; a manual-reset event stays signalled, releasing every waiter, until reset().
// Failures of the system calls are reported as SystemError.
#pragma once

#include "Core/base/Error.h"

#include <pthread.h>

class EventWin32 : public ErrorSource {
public:
    // Unnamed and not signalled; "cannot create event" on failure (the event then has no handle).
    explicit EventWin32(bool auto_reset);
    ~EventWin32() override;

    EventWin32(const EventWin32&) = delete;
    EventWin32& operator=(const EventWin32&) = delete;

    // "cannot signal event" on failure or without a handle.
    void signal();
    // Blocks until signalled; does nothing without a handle. "wait for event failed" on failure.
    void wait();
    // "cannot reset event" on failure or without a handle.
    void reset();

    bool has_handle() const { return _handle; }

private:
    bool _handle = false; // the primitives below were created
    bool _auto_reset;
    bool _signalled = false; // guarded by _mutex
    pthread_mutex_t _mutex;
    pthread_cond_t _cond;
};
