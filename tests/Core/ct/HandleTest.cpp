#include "Core/ct/Handle.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

int s_objects[8];

TEST(HandleTableDeathTest, FirstHandlesOfTheProcess) {
    EXPECT_EXIT(
        {
            Handle first;
            Handle::create(first, &s_objects[0], 1);
            bool good = first.value() == 2u << 16 && first.index() == 0 && first.counter() == 2;
            Handle::release(first);
            Handle again;
            Handle::create(again, &s_objects[1], 1);
            good = good && again.value() == 3u << 16;
            Handle second;
            Handle::create(second, &s_objects[2], 1);
            good = good && second.index() == 1 && second.counter() == 2;
            std::exit(good ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(HandleTable, ResolvesLiveHandlesOnly) {
    Handle a, b;
    Handle::create(a, &s_objects[0], 0);
    Handle::create(b, &s_objects[1], 30);
    EXPECT_NE(a.index(), b.index());
    EXPECT_FALSE(a.is_null());
    EXPECT_EQ(a.value() >> 30, 0u);
    EXPECT_EQ(Handle::get(a), &s_objects[0]);
    EXPECT_EQ(Handle::get(b), &s_objects[1]);
    Handle::release(a);
    EXPECT_EQ(Handle::get(a), nullptr);
    // The entry is reused first, with a new counter: the old handle stays dead.
    Handle c;
    Handle::create(c, &s_objects[2], 0);
    EXPECT_EQ(c.index(), a.index());
    EXPECT_NE(c.counter(), a.counter());
    EXPECT_EQ(Handle::get(a), nullptr);
    EXPECT_EQ(Handle::get(c), &s_objects[2]);
    EXPECT_EQ(Handle::get(Handle()), nullptr);
    EXPECT_EQ(Handle::get(Handle(60000u | 5u << 16)), nullptr); // never issued
    Handle::release(b);
    Handle::release(c);
}

TEST(HandleTable, StaleReleaseAssertsAndChangesNothing) {
    test::LogSession log;
    Handle a;
    Handle::create(a, &s_objects[0], 0);
    Handle::release(a);
    {
        test::AssertRecorder recorder;
        Handle::release(a);
        EXPECT_TRUE(recorder.fired("entry->is_active() == true"));
        Handle::release(Handle(a.index() | (a.counter() + 1) << 16));
        EXPECT_TRUE(recorder.fired("entry->counter() == handle.counter()"));
        recorder.clear();
        Handle::release(Handle());
        EXPECT_EQ(recorder.count(), 1u);
    }
    // Had the free list taken the entry twice, both creations would get it.
    Handle x, y;
    Handle::create(x, &s_objects[1], 0);
    Handle::create(y, &s_objects[2], 0);
    EXPECT_NE(x.index(), y.index());
    EXPECT_EQ(Handle::get(x), &s_objects[1]);
    EXPECT_EQ(Handle::get(y), &s_objects[2]);
    Handle::release(x);
    Handle::release(y);
}

TEST(HandleTable, TypeOutOfRangeAsserts) {
    test::LogSession log;
    test::AssertRecorder recorder;
    Handle h;
    Handle::create(h, &s_objects[0], 31);
    EXPECT_TRUE(recorder.fired("type < 31"));
    Handle::release(h);
}

TEST(HandleTable, CountersRunFrom2To16383AndWrapTo1) {
    Handle first;
    Handle::create(first, &s_objects[0], 0);
    const u32 index = first.index();
    Handle current = first;
    std::vector<u32> counters{current.counter()};
    // 16,383 creations later the entry has gone through every counter value once.
    for (int creation = 2; creation <= 16384; ++creation) {
        Handle::release(current);
        Handle::create(current, &s_objects[creation % 8], 0);
        ASSERT_EQ(current.index(), index);
        counters.push_back(current.counter());
    }
    for (size_t i = 1; i < counters.size(); ++i)
        ASSERT_EQ(counters[i], counters[i - 1] == 16383 ? 1u : counters[i - 1] + 1) << i;
    EXPECT_EQ(current.value(), first.value());
    EXPECT_EQ(Handle::get(first), &s_objects[16384 % 8]);
    Handle::release(current);
}

TEST(HandleTable, FullTableHandsOutTheNullHandleButNeverTheEndEntry) {
    test::LogSession log;
    std::vector<Handle> handles;
    handles.reserve(65536);
    {
        test::AssertRecorder recorder;
        for (;;) {
            Handle h;
            Handle::create(h, &s_objects[0], 0);
            if (h.is_null())
                break;
            ASSERT_NE(h.index(), 65535u);
            handles.push_back(h);
        }
        EXPECT_TRUE(recorder.fired("unsigned(_active_entry_count) < (sizeof(_entry)/sizeof(_entry[0]))-1"));
    }
    EXPECT_LE(handles.size(), 65535u);
    for (Handle h : handles)
        Handle::release(h);
    Handle again;
    Handle::create(again, &s_objects[1], 0);
    EXPECT_FALSE(again.is_null());
    Handle::release(again);
}

TEST(HandleTable, ConcurrentUse) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                Handle h;
                Handle::create(h, &s_objects[t], 0);
                if (Handle::get(h) != &s_objects[t])
                    ++wrong;
                Handle::release(h);
                if (Handle::get(h) != nullptr)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A handle resolved on one thread while another releases it and hands its entry to a different object gives
// its own object or null, never the object that took the entry over.
TEST(HandleTable, AResolveDuringReuseNeverSeesTheNextObject) {
    std::atomic<u32> published{0};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, live{0};
    std::thread reader([&] {
        while (!done.load()) {
            const void* object = Handle::get(Handle(published.load()));
            if (object == &s_objects[0])
                ++live;
            else if (object != nullptr)
                ++wrong;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        Handle h;
        Handle::create(h, &s_objects[0], 0);
        published.store(h.value());
        Handle::release(h);
        // The free list is a stack: this takes the entry just released.
        Handle next;
        Handle::create(next, &s_objects[1], 0);
        EXPECT_EQ(next.index(), h.index());
        Handle::release(next);
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
