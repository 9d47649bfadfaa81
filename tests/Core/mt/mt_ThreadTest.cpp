#include "Core/mt/mt_EventWin32.h"
#include "Core/mt/mt_Thread.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>

#include <atomic>
#include <cstdio>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string name_of(const Thread& thread) {
    char name[32];
    thread.get_name(name, sizeof(name));
    return name;
}

// Runs a function on the thread, optionally held back by a gate until released.
template <class F> class Task : public Runnable {
public:
    explicit Task(F f, bool gated = false) : _f(f), _gated(gated) {}
    void run() override {
        ++runs;
        if (_gated)
            gate.wait();
        _f();
    }
    std::atomic<int> runs{0};
    EventWin32 gate{false};

private:
    F _f;
    bool _gated;
};

TEST(MtThread, NamesAndIds) {
    Thread first;
    Thread second("ResCache.Loader");
    Thread third(nullptr);
    Thread fourth("");
    EXPECT_EQ(second.id(), first.id() + 1);
    EXPECT_EQ(third.id(), first.id() + 2);
    char expected[16];
    std::snprintf(expected, sizeof(expected), "#%04u", first.id());
    EXPECT_EQ(name_of(first), expected);
    EXPECT_EQ(name_of(second), "ResCache.Lo");
    EXPECT_EQ(name_of(third), "");
    EXPECT_EQ(name_of(fourth), "");
    second.set_name(nullptr);
    EXPECT_EQ(name_of(second), "ResCache.Lo");
    second.set_name("Loading.Indicator");
    EXPECT_EQ(name_of(second), "Loading.Ind");
    // A short buffer gets what fits.
    char small[5];
    EXPECT_EQ(second.get_name(small, sizeof(small)), 4u);
    EXPECT_STREQ(small, "Load");
}

TEST(MtThreadDeathTest, FirstThreadOfTheProcessIsNumberOne) {
    EXPECT_EXIT(
        {
            Thread thread;
            std::exit(thread.id() == 1 && name_of(thread) == "#0001" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MtThread, RunsTheRunnableWithCurrentSet) {
    EXPECT_EQ(Thread::current(), nullptr);
    Thread thread("worker");
    std::atomic<Thread*> seen{nullptr};
    std::atomic<u32> seen_id{0};
    auto body = [&] {
        seen = Thread::current();
        seen_id = Thread::current_id();
    };
    Task<decltype(body)> task(body, true);
    EXPECT_FALSE(thread.is_running());
    thread.start(&task);
    EXPECT_TRUE(thread.is_running());
    task.gate.signal();
    EXPECT_TRUE(thread.wait_for_exit());
    EXPECT_FALSE(thread.is_running());
    EXPECT_EQ(seen.load(), &thread);
    EXPECT_NE(seen_id.load(), Thread::current_id());
    EXPECT_NE(seen_id.load(), 0u);
    EXPECT_TRUE(thread.ok());
}

TEST(MtThread, StartingARunningThreadIsRefusedAndAFinishedOneRunsAgain) {
    test::LogSession log;
    Thread thread;
    auto body = [] {};
    Task<decltype(body)> task(body, true);
    thread.start(&task);
    thread.start(&task);
    EXPECT_FALSE(thread.ok());
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0], "error|SystemError|thread already running");
    task.gate.signal();
    thread.wait_for_exit();
    EXPECT_EQ(task.runs.load(), 1);
    thread.start(&task);
    thread.wait_for_exit();
    EXPECT_EQ(task.runs.load(), 2);
}

TEST(MtThread, PriorityBecomesTheThreadsNiceValue) {
    test::LogSession log;
    struct Case {
        i32 priority;
        int nice;
    };
    // The nice value threads start with: the process's own (0 unless the tests were started niced).
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    for (const Case& c : {Case{Thread::priorityLowest, 10}, Case{Thread::priorityLow, 5},
                          Case{Thread::priorityHigh, -5}, Case{Thread::priorityHighest, -10}}) {
        log.clear();
        Thread thread;
        std::atomic<int> nice{99};
        auto body = [&] {
            errno = 0;
            nice = getpriority(PRIO_PROCESS, 0);
        };
        Task<decltype(body)> task(body, true);
        thread.set_priority(c.priority);
        thread.start(&task);
        task.gate.signal();
        thread.wait_for_exit();
        EXPECT_TRUE(thread.ok());
        if (thread.priority() == c.priority) {
            EXPECT_EQ(nice.load(), c.nice) << c.priority;
        } else {
            // Raising without the right to do so: a note, and the thread keeps the nice value it was started with.
            ASSERT_GT(c.priority, 0);
            EXPECT_EQ(thread.priority(), Thread::priorityNormal);
            EXPECT_EQ(nice.load(), base);
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].rfind("note|Thread|", 0), 0u) << log.lines()[0];
        }
    }
}

// Takes the right to raise priorities from the calling thread (and the threads it creates).
bool drop_the_right_to_raise_priorities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

TEST(MtThreadDeathTest, RaisingWithoutTheRightIsANoteAndChangesNothing) {
    EXPECT_EXIT(
        {
            test::LogSession log;
            errno = 0;
            const int base = getpriority(PRIO_PROCESS, 0);
            const bool dropped = drop_the_right_to_raise_priorities();
            Thread thread("raiser");
            std::atomic<int> nice{99};
            auto body = [&] { nice = getpriority(PRIO_PROCESS, 0); };
            Task<decltype(body)> task(body, true);
            thread.set_priority(Thread::priorityHighest);
            thread.start(&task);
            task.gate.signal();
            thread.wait_for_exit();
            const bool good =
                dropped && thread.ok() && thread.priority() == Thread::priorityNormal && nice.load() == base &&
                log.lines().size() == 1 &&
                log.lines()[0] == "note|Thread|no right to raise the priority of thread raiser to 2; it stays at 0\n";
            if (!good && !log.lines().empty())
                std::fprintf(stderr, "%s", log.lines()[0].c_str());
            std::exit(good ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MtThread, PriorityOfARunningThreadChangesAtOnce) {
    Thread thread;
    std::atomic<int> nice{99};
    auto body = [&] { nice = getpriority(PRIO_PROCESS, 0); };
    Task<decltype(body)> task(body, true);
    thread.start(&task);
    thread.set_priority(Thread::priorityLow);
    task.gate.signal();
    thread.wait_for_exit();
    EXPECT_EQ(nice.load(), 5);
    // A finished thread only stores the value.
    thread.set_priority(Thread::priorityLowest);
    EXPECT_EQ(thread.priority(), Thread::priorityLowest);
    EXPECT_TRUE(thread.ok());
}

TEST(MtThread, AffinityIsTheRequestedMaskWithinTheProcessMask) {
    test::LogSession log;
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof(process), &process), 0);
    int allowed = -1, refused = -1;
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (CPU_ISSET(cpu, &process) && allowed < 0)
            allowed = cpu;
        if (!CPU_ISSET(cpu, &process))
            refused = cpu;
    }
    ASSERT_GE(allowed, 0);
    Thread thread;
    std::atomic<int> count{0}, which{-1};
    auto body = [&] {
        cpu_set_t mine;
        sched_getaffinity(0, sizeof(mine), &mine);
        count = CPU_COUNT(&mine);
        which = CPU_ISSET(allowed, &mine) ? allowed : -1;
    };
    Task<decltype(body)> task(body, true);
    thread.set_affinity_mask(1u << allowed | (refused >= 0 ? 1u << refused : 0u));
    thread.start(&task);
    task.gate.signal();
    thread.wait_for_exit();
    EXPECT_TRUE(thread.ok());
    EXPECT_EQ(count.load(), 1);
    EXPECT_EQ(which.load(), allowed);

    if (refused < 0)
        return;
    // Nothing left after the process mask: the system refuses.
    log.clear();
    Thread outside;
    outside.set_affinity_mask(1u << refused);
    outside.start(&task);
    task.gate.signal();
    outside.wait_for_exit();
    EXPECT_FALSE(outside.ok());
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0].rfind("error|Thread|SetThreadAffinityMask failed : ", 0), 0u) << log.lines()[0];
    EXPECT_EQ(log.lines()[1], "error|SystemError|cannot set thread affinity");
}

// The engine pins the main thread to one processor; threads it starts afterwards still get every
// processor of the process.
TEST(MtThread, NewThreadsKeepTheProcessMaskWhenTheCreatorIsPinned) {
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof(process), &process), 0);
    if (CPU_COUNT(&process) < 2)
        GTEST_SKIP() << "one processor: nothing to narrow";
    int first = 0;
    while (!CPU_ISSET(first, &process))
        ++first;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    CPU_SET(first, &pinned);
    ASSERT_EQ(sched_setaffinity(0, sizeof(pinned), &pinned), 0);
    std::atomic<int> count{0};
    auto body = [&] {
        cpu_set_t mine;
        sched_getaffinity(0, sizeof(mine), &mine);
        count = CPU_COUNT(&mine);
    };
    Task<decltype(body)> task(body, true);
    Thread thread;
    thread.start(&task);
    task.gate.signal();
    thread.wait_for_exit();
    sched_setaffinity(0, sizeof(process), &process);
    EXPECT_EQ(count.load(), CPU_COUNT(&process));
}

TEST(MtThread, StackSizeIsUsedByTheNextStart) {
    Thread thread;
    std::atomic<size_t> size{0};
    auto body = [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        size_t bytes = 0;
        pthread_attr_getstacksize(&attr, &bytes);
        pthread_attr_destroy(&attr);
        size = bytes;
    };
    Task<decltype(body)> task(body);
    // Larger than the system default, so that the size seen can only come from the request.
    thread.set_stack_size(24 << 20);
    thread.start(&task);
    thread.wait_for_exit();
    EXPECT_GE(size.load(), size_t(24 << 20));
}

struct Counted : ThreadContextObject {
    explicit Counted(std::atomic<int>& deleted) : _deleted(deleted) {}
    ~Counted() override { ++_deleted; }
    std::atomic<int>& _deleted;
};

TEST(MtThread, ContextObjectsAreDeletedWhenTheContextIsReleased) {
    std::atomic<int> deleted{0};
    Thread thread;
    std::atomic<bool> stored{false}, found_after{true};
    auto body = [&] {
        ThreadContext* context = Thread::current()->context();
        stored = context->set(7, new Counted(deleted)) && context->set(9, new Counted(deleted)) &&
                 context->get(7) != nullptr;
        context->set(7, new Counted(deleted)); // replaces, and deletes, the first
        Thread::release_current_context();
        found_after = Thread::current()->context()->get(9) != nullptr;
    };
    Task<decltype(body)> task(body);
    thread.start(&task);
    thread.wait_for_exit();
    EXPECT_TRUE(stored);
    EXPECT_FALSE(found_after);
    EXPECT_EQ(deleted.load(), 3);
    // Key 0 and null objects are refused.
    ThreadContext context;
    Counted* object = new Counted(deleted);
    EXPECT_FALSE(context.set(0, object));
    EXPECT_FALSE(context.set(1, nullptr));
    delete object;
    // On a thread not started through Thread nothing happens.
    Thread::release_current_context();
}

TEST(MtThread, DestroyingTheObjectDoesNotWaitForTheThread) {
    std::atomic<bool> finished{false};
    auto body = [&] { finished = true; };
    Task<decltype(body)> task(body, true);
    {
        Thread thread;
        thread.start(&task);
    }
    EXPECT_FALSE(finished);
    task.gate.signal();
    for (int i = 0; i < 2000 && !finished; ++i)
        Thread::sleep(1);
    EXPECT_TRUE(finished);
    Thread::sleep(5); // let the thread leave run() before the task goes out of scope
}

TEST(MtThread, RegisterTypesMayBeCalledAgain) {
    Thread::register_types();
    Thread::register_types();
    EXPECT_EQ(Thread::current_id(), u32(gettid()));
}

} // namespace
