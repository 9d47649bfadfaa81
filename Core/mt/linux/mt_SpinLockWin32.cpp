#include "Core/mt/mt_SpinLockWin32.h"

#include "Core/base/Debug.h"
#include "Core/mt/mt_Thread.h"

#include <sched.h>
#include <unistd.h>

namespace {

bool has_several_processors() {
    static const bool several = sysconf(_SC_NPROCESSORS_ONLN) > 1;
    return several;
}

inline void processor_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    sched_yield();
#endif
}

} // namespace

void SpinLockWin32::lock() {
    const u32 self = Thread::current_id();
    _spin_count.store(0, std::memory_order_relaxed);
    for (;;) {
        if (_dest.load(std::memory_order_acquire) == self)
            return;
        u32 expected = _free;
        if (_dest.compare_exchange_strong(expected, _busy, std::memory_order_acquire, std::memory_order_relaxed)) {
            _dest.store(self, std::memory_order_release);
            return;
        }
        while (_dest.load(std::memory_order_acquire) != _free) {
            if (_spin_count.load(std::memory_order_relaxed) >= 30) {
                sched_yield();
                _spin_count.store(0, std::memory_order_relaxed);
                sched_yield();
            }
            _spin_count.fetch_add(1, std::memory_order_relaxed);
            if (has_several_processors())
                processor_pause();
            else
                sched_yield();
        }
    }
}

void SpinLockWin32::unlock() {
    const u32 self = Thread::current_id();
    ASSERT_TEXT(_dest.load(std::memory_order_acquire) == self, "_dest == GetCurrentThreadId()");
    u32 expected = self;
    _dest.compare_exchange_strong(expected, _free, std::memory_order_release, std::memory_order_relaxed);
}
