#include "Core/base/mt_Mutex.h"
#include "Core/mt/mt_EventWin32.h"
#include "Core/mt/mt_SemaphoreWin32.h"
#include "Core/mt/mt_SpinLockWin32.h"
#include "Core/mt/mt_Thread.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits up to two seconds for the condition.
TEST(MtMutex, IsRecursiveForItsHolder) {
    Mutex mutex;
    std::atomic<bool> other_has_it{false};
    mutex.lock();
    mutex.lock();
    std::thread other([&] {
        mutex.lock();
        other_has_it = true;
        mutex.unlock();
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(other_has_it);
    mutex.unlock();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(other_has_it) << "one unlock of two must keep the lock";
    mutex.unlock();
    other.join();
    EXPECT_TRUE(other_has_it);
}

TEST(MtCriticalSection, DestructionIsReportedOnceAndLaterCallsDoNothing) {
    alignas(CriticalSection) unsigned char storage[sizeof(CriticalSection)];
    CriticalSection* section = new (storage) CriticalSection("bug report stream");
    section->lock();
    section->lock();
    section->unlock();
    section->unlock();
    testing::internal::CaptureStderr();
    section->~CriticalSection();
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "CriticalSection::~CriticalSection()\n");
    // The object's storage remains; the torn-down section ignores its callers.
    section->lock();
    section->unlock();
}

// Counts the waiters an event lets through.
struct Waiters {
    explicit Waiters(EventWin32& event, int count) {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this, &event] {
                ++waiting;
                event.wait();
                ++woken;
            });
        EXPECT_TRUE(test::eventually([&] { return waiting.load() == count; }));
        std::this_thread::sleep_for(10ms); // let them block in wait()
    }
    ~Waiters() {
        for (std::thread& t : threads)
            t.join();
    }
    std::atomic<int> waiting{0}, woken{0};
    std::vector<std::thread> threads;
};

TEST(MtEvent, AutoResetReleasesOneWaiterPerSignal) {
    EventWin32 event(true);
    ASSERT_TRUE(event.has_handle());
    Waiters waiters(event, 3);
    EXPECT_EQ(waiters.woken.load(), 0);
    for (int expected = 1; expected <= 3; ++expected) {
        event.signal();
        EXPECT_TRUE(test::eventually([&] { return waiters.woken.load() == expected; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(waiters.woken.load(), expected);
    }
    EXPECT_TRUE(event.ok());
}

TEST(MtEvent, AutoResetKeepsASignalForExactlyOneLaterWait) {
    EventWin32 event(true);
    event.signal();
    event.wait(); // passes at once
    std::atomic<bool> passed{false};
    std::thread late([&] {
        event.wait();
        passed = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(passed) << "the first wait must have consumed the signal";
    event.signal();
    late.join();
    EXPECT_TRUE(passed);
}

TEST(MtEvent, ManualResetReleasesEveryWaiterUntilReset) {
    EventWin32 event(false);
    {
        Waiters waiters(event, 3);
        event.signal();
        EXPECT_TRUE(test::eventually([&] { return waiters.woken.load() == 3; }));
    }
    event.wait(); // still signalled
    event.wait();
    event.reset();
    std::atomic<bool> passed{false};
    std::thread after_reset([&] {
        event.wait();
        passed = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(passed);
    event.signal();
    after_reset.join();
    EXPECT_TRUE(passed);
    EXPECT_TRUE(event.ok());
}

TEST(MtSemaphore, CountsUpToItsMaximumAndRefusesToPassIt) {
    test::LogSession log;
    SemaphoreWin32 semaphore(0, 5);
    ASSERT_TRUE(semaphore.has_handle());
    EXPECT_FALSE(semaphore.try_wait(0));
    semaphore.signal(5);
    EXPECT_TRUE(semaphore.ok());
    EXPECT_TRUE(log.lines().empty());
    semaphore.signal(1);
    EXPECT_FALSE(semaphore.ok());
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "error|SystemError|cannot signal semaphore");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(semaphore.try_wait(0)) << i;
    EXPECT_FALSE(semaphore.try_wait(0)) << "the refused signal must not have added a unit";

    // A count that does not fit as a whole releases nothing; neither does a count below 1.
    semaphore.signal(3);
    semaphore.signal(3);
    semaphore.signal(0);
    semaphore.signal(-1);
    int taken = 0;
    while (semaphore.try_wait(0))
        ++taken;
    EXPECT_EQ(taken, 3);
}

TEST(MtSemaphore, SingleArgumentMakesCountAndMaximumEqual) {
    test::LogSession log;
    SemaphoreWin32 one(1);
    EXPECT_TRUE(one.try_wait(0));
    EXPECT_FALSE(one.try_wait(0));
    one.signal(1);
    one.signal(1);
    EXPECT_FALSE(one.ok());
    EXPECT_TRUE(one.try_wait(0));
    EXPECT_FALSE(one.try_wait(0));
}

TEST(MtSemaphore, InvalidCountsAssertAndLeaveNoHandle) {
    struct Case {
        i32 n, max;
    };
    for (const Case& c : {Case{0, 0}, Case{-1, 3}, Case{4, 3}, Case{0, -2}}) {
        test::LogSession log;
        test::AssertRecorder recorder;
        SemaphoreWin32 semaphore(c.n, c.max);
        EXPECT_TRUE(recorder.fired("n >= 0 && max > 0 && n <= max")) << c.n << "," << c.max;
        EXPECT_FALSE(semaphore.has_handle());
        EXPECT_FALSE(semaphore.ok());
        EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "error|SystemError|cannot create semaphore"),
                  log.lines().end());
        // Without a handle the calls do nothing.
        semaphore.wait();
        semaphore.signal(1);
        EXPECT_FALSE(semaphore.try_wait(0));
    }
    test::AssertRecorder recorder;
    SemaphoreWin32 zero(0);
    EXPECT_TRUE(recorder.fired("n >= 0 && max > 0 && n <= max"));
}

TEST(MtSemaphore, TryWaitWaitsOneMillisecondMoreThanAsked) {
    SemaphoreWin32 semaphore(0, 1);
    for (u32 ms : {0u, 5u}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(semaphore.try_wait(ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms + 1));
    }
}

TEST(MtSemaphore, WaitBlocksUntilAnotherThreadSignals) {
    SemaphoreWin32 semaphore(0, 2);
    std::atomic<int> passed{0};
    std::thread waiter([&] {
        semaphore.wait();
        ++passed;
        semaphore.wait();
        ++passed;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(passed.load(), 0);
    semaphore.signal(2);
    waiter.join();
    EXPECT_EQ(passed.load(), 2);
    EXPECT_FALSE(semaphore.try_wait(0));
}

constinit SpinLockWin32 s_static_lock; // usable before any constructor runs

TEST(MtSpinLock, HolderPassesAgainAndOneUnlockFreesIt) {
    SpinLockWin32& lock = s_static_lock;
    EXPECT_EQ(lock.owner(), 0u);
    lock.lock();
    lock.lock();
    EXPECT_EQ(lock.owner(), Thread::current_id());
    lock.unlock();
    EXPECT_EQ(lock.owner(), 0u);
    // Another thread gets it now without waiting.
    std::thread([&] {
        lock.lock();
        lock.unlock();
    }).join();
}

TEST(MtSpinLock, UnlockFromAnotherThreadAssertsAndKeepsItHeld) {
    SpinLockWin32 lock;
    lock.lock();
    test::AssertRecorder recorder;
    std::thread([&] { lock.unlock(); }).join();
    EXPECT_TRUE(recorder.fired("_dest == GetCurrentThreadId()"));
    EXPECT_EQ(lock.owner(), Thread::current_id());
    lock.unlock();
    EXPECT_EQ(lock.owner(), 0u);
}

TEST(MtSpinLock, BusyMarkerIsNoThreadId) {
    std::ifstream pid_max_file("/proc/sys/kernel/pid_max");
    u64 pid_max = 4194304; // the kernel's ceiling
    pid_max_file >> pid_max;
    EXPECT_GT(u64(SpinLockWin32::BusyMarker), pid_max);
    EXPECT_NE(Thread::current_id(), 0u);
}

TEST(MtSpinLock, ExcludesOtherThreads) {
    SpinLockWin32 lock;
    long counter = 0; // guarded by the lock only
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                lock.lock();
                ++counter;
                lock.unlock();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 4 * 20000);
}

} // namespace
