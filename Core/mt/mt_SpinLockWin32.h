// A lock for very short sections (a pointer test and an assignment). It never enters the kernel
// while it is free and yields once every 30 waiting iterations while it is held.
//
// The holder passes through lock() again without counting, so its first unlock() frees the lock.
// Instances may be static and are usable before any constructor runs.
#pragma once

#include "Core/base/Types.h"

#include <atomic>

class SpinLockWin32 {
public:
    // The owner word while the acquiring thread has won the exchange but not yet stored its id.
    // Never a thread id: thread ids of this system are positive and far smaller.
    static constexpr u32 BusyMarker = 0xFFFFFFFFu;

    constexpr SpinLockWin32() = default;

    SpinLockWin32(const SpinLockWin32&) = delete;
    SpinLockWin32& operator=(const SpinLockWin32&) = delete;

    void lock();
    // Asserts "_dest == GetCurrentThreadId()"; a call from a thread that does not hold the lock
    // changes nothing.
    void unlock();

    // The id of the holding thread, 0 while free.
    u32 owner() const { return _dest.load(std::memory_order_acquire); }

private:
    std::atomic<u32> _spin_count{0}; // waiting iterations since the last yield
    std::atomic<u32> _dest{0};       // owner
    const u32 _busy = BusyMarker;
    const u32 _free = 0;
};
