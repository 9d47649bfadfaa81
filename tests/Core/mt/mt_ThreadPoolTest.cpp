#include "Core/mt/mt_EventWin32.h"
#include "Core/mt/mt_ThreadPool.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand; the pool reads it from every thread.
std::atomic<i64> s_now{1000000};
i64 fake_now() {
    return s_now.load();
}

class FakeClock {
public:
    FakeClock() { ThreadPool::set_clock(&fake_now); }
    ~FakeClock() { ThreadPool::set_clock(nullptr); }
    void advance(i64 seconds) { s_now += seconds; }
};

// A task that holds its worker until the gate opens.
class GatedTask : public Runnable {
public:
    void run() override {
        ++started;
        gate.wait();
        ++finished;
    }
    EventWin32 gate{false};
    std::atomic<int> started{0}, finished{0};
};

class CountingTask : public Runnable {
public:
    void run() override { ++runs; }
    std::atomic<int> runs{0};
};

std::vector<std::string> names_of(const ThreadPool& pool) {
    std::vector<std::string> names;
    char name[16];
    for (u32 i = 0; pool.worker_name(i, name, sizeof(name)); ++i)
        names.push_back(name);
    return names;
}

TEST(MtThreadPool, StartsItsMinimumOfNamedWorkers) {
    ThreadPool pool("default", 2, 16, 60, 0);
    EXPECT_STREQ(pool.name(), "default");
    EXPECT_EQ(pool.worker_count(), 2u);
    EXPECT_EQ(pool.idle_worker_count(), 2u);
    EXPECT_EQ(names_of(pool), (std::vector<std::string>{"[#000001]", "[#000002]"}));
    ThreadPool long_name("AudioStreaming", 1, 1, 1, 0);
    EXPECT_STREQ(long_name.name(), "AudioStream");
}

TEST(MtThreadPool, InvalidCapacitiesAssertAndTheValuesAreKept) {
    test::AssertRecorder recorder;
    ThreadPool pool("bad", 2, 1, 0, 0);
    EXPECT_TRUE(recorder.fired("min_capacity >= 1 && max_capacity >= min_capacity && idle_time > 0"));
    EXPECT_EQ(pool.worker_count(), 2u);
}

TEST(MtThreadPool, GrowsToItsMaximumAndThenRefusesTasks) {
    test::LogSession log;
    ThreadPool pool("grow", 1, 3, 60, 0);
    GatedTask busy;
    for (u32 i = 1; i <= 3; ++i) {
        EXPECT_TRUE(pool.run(&busy));
        EXPECT_EQ(pool.worker_count(), i);
        EXPECT_TRUE(test::eventually([&] { return busy.started.load() == int(i); }));
    }
    EXPECT_EQ(names_of(pool).back(), "[#000003]");
    EXPECT_EQ(pool.idle_worker_count(), 0u);

    test::AssertRecorder recorder;
    log.clear();
    CountingTask refused;
    EXPECT_FALSE(pool.run(&refused));
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.failures()[0].expression, "");
    EXPECT_EQ(recorder.failures()[0].message, "No threads available");
    bool logged = false;
    for (const std::string& line : log.lines())
        logged |= line.rfind("error|ThreadPool|", 0) == 0 && line.find("3 workers") != std::string::npos;
    EXPECT_TRUE(logged) << "the refusal must be logged with the limit";
    EXPECT_EQ(pool.worker_count(), 3u);

    busy.gate.signal();
    EXPECT_TRUE(test::eventually([&] { return pool.idle_worker_count() == 3; }));
    EXPECT_EQ(busy.finished.load(), 3);
    EXPECT_EQ(refused.runs.load(), 0);
    // Idle workers take tasks again without growing the pool.
    EXPECT_TRUE(pool.run(&refused));
    EXPECT_TRUE(test::eventually([&] { return refused.runs.load() == 1; }));
    EXPECT_EQ(pool.worker_count(), 3u);
}

// Makes five workers, all idle, with 5 acquisitions counted.
void make_five_idle_workers(ThreadPool& pool) {
    GatedTask busy;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(pool.run(&busy));
    ASSERT_TRUE(test::eventually([&] { return busy.started.load() == 5; }));
    busy.gate.signal();
    ASSERT_TRUE(test::eventually([&] { return pool.idle_worker_count() == 5; }));
    ASSERT_EQ(pool.worker_count(), 5u);
}

// Runs quick tasks one at a time until the given number of acquisitions has been made.
void run_one_at_a_time(ThreadPool& pool, int count) {
    CountingTask quick;
    for (int i = 1; i <= count; ++i) {
        ASSERT_TRUE(pool.run(&quick));
        ASSERT_TRUE(test::eventually([&] { return quick.runs.load() == i && pool.idle_worker_count() == 5; }));
    }
}

size_t threads_of_the_process() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(MtThreadPool, EveryThirtySecondAcquisitionRetiresLongIdleWorkers) {
    // Runtime helpers (a sanitizer's background thread) start with the first thread.
    std::thread([] {}).join();
    // A joined thread's task can stay in the process's list for a moment after the join: the fewest seen over
    // 100 ms is the count.
    size_t threads_before = threads_of_the_process();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        threads_before = std::min(threads_before, threads_of_the_process());
    }
    {
        FakeClock clock;
        ThreadPool pool("trim", 2, 16, 60, 0);
        make_five_idle_workers(pool);
        run_one_at_a_time(pool, 26); // 31 acquisitions
        EXPECT_EQ(pool.worker_count(), 5u);
        clock.advance(61);
        CountingTask last;
        ASSERT_TRUE(pool.run(&last)); // the 32nd: tidies up first
        EXPECT_EQ(pool.worker_count(), 2u);
        EXPECT_EQ(names_of(pool), (std::vector<std::string>{"[#000001]", "[#000002]"}));
        EXPECT_TRUE(test::eventually([&] { return last.runs.load() == 1; }));
    }
    // Kept and retired workers alike have ended once the pool is gone (and leave the list soon after).
    EXPECT_TRUE(test::eventually([&] { return threads_of_the_process() == threads_before; }))
        << threads_of_the_process() << " threads, " << threads_before << " before the pool";
}

TEST(MtThreadPool, RecentlyIdleWorkersAreNeverRetired) {
    FakeClock clock;
    CountingTask last; // outlives the pool, whose destruction waits for a task still running
    ThreadPool pool("trim", 2, 16, 60, 0);
    make_five_idle_workers(pool);
    run_one_at_a_time(pool, 26);
    clock.advance(59);
    ASSERT_TRUE(pool.run(&last));
    EXPECT_EQ(pool.worker_count(), 5u);
    // Once the clock passes the idle time, only the first worker, which ran the latest tasks, is
    // recently idle; one long-idle worker stays to make up the minimum.
    EXPECT_TRUE(test::eventually([&] { return pool.idle_worker_count() == 5; }));
    clock.advance(2);
    run_one_at_a_time(pool, 31);
    EXPECT_EQ(pool.worker_count(), 5u);
    ASSERT_TRUE(pool.run(&last)); // the next 32nd acquisition
    EXPECT_EQ(pool.worker_count(), 2u);
    EXPECT_EQ(names_of(pool), (std::vector<std::string>{"[#000001]", "[#000002]"}));
    EXPECT_TRUE(test::eventually([&] { return last.runs.load() == 2; }));
}

TEST(MtThreadPool, WorkersGetTheirNameAndNormalPriorityBackAfterATask) {
    ThreadPool pool("reset", 1, 1, 60, 0);
    struct Meddler : Runnable {
        void run() override {
            Thread::current()->set_name("meddler");
            Thread::current()->set_priority(Thread::priorityHighest);
            ++runs;
        }
        std::atomic<int> runs{0};
    } meddler;
    struct Observer : Runnable {
        void run() override {
            char buffer[16];
            Thread::current()->get_name(buffer, sizeof(buffer));
            name = buffer;
            priority = Thread::current()->priority();
            nice = getpriority(PRIO_PROCESS, 0);
            ++runs;
        }
        std::string name;
        std::atomic<int> priority{99}, nice{99}, runs{0};
    } observer;
    ASSERT_TRUE(pool.run(&meddler));
    ASSERT_TRUE(test::eventually([&] { return meddler.runs.load() == 1 && pool.idle_worker_count() == 1; }));
    ASSERT_TRUE(pool.run(&observer));
    ASSERT_TRUE(test::eventually([&] { return observer.runs.load() == 1; }));
    EXPECT_EQ(observer.name, "[#000001]");
    EXPECT_EQ(observer.priority.load(), 0);
    EXPECT_EQ(observer.nice.load(), 0);
}

TEST(MtThreadPool, DestructionWaitsForARunningTask) {
    GatedTask busy;
    std::atomic<bool> destroyed{false};
    ThreadPool* pool = new ThreadPool("shutdown", 2, 4, 60, 0);
    ASSERT_TRUE(pool->run(&busy));
    ASSERT_TRUE(test::eventually([&] { return busy.started.load() == 1; }));
    std::thread destroyer([&] {
        delete pool;
        destroyed = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(destroyed);
    busy.gate.signal();
    destroyer.join();
    EXPECT_EQ(busy.finished.load(), 1);
}

TEST(MtThreadPool, DefaultPool) {
    ThreadPool& pool = ThreadPool::default_pool();
    EXPECT_EQ(&pool, &ThreadPool::default_pool());
    EXPECT_STREQ(pool.name(), "default");
    EXPECT_GE(pool.worker_count(), 2u);
    CountingTask task;
    ASSERT_TRUE(pool.run(&task));
    EXPECT_TRUE(test::eventually([&] { return task.runs.load() == 1; }));
}

TEST(MtThreadPoolDeathTest, ProcessExitWaitsForTheDefaultPoolsWorkers) {
    EXPECT_EXIT(
        {
            struct Slow : Runnable {
                void run() override {
                    std::this_thread::sleep_for(100ms);
                    std::fprintf(stderr, "slow task finished\n");
                }
            };
            static Slow slow;
            ThreadPool::default_pool().run(&slow);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "slow task finished");
}

} // namespace
