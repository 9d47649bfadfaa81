#include "Core/ct/Array.h"
#include "Core/ct/BitArray.h"
#include "Core/ct/DynArray.h"

#include "ContainerTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using test::Counted;
using test::ExactAllocator;

struct Plain {
    u32 a;
    u32 b;
};

std::vector<int> values(const Array<int>& a) {
    return std::vector<int>(a.begin(), a.end());
}

TEST(Array, AppendGrowthRequestsMultiplesOfEightByReallocation) {
    // Each case: elements already in the array (capacity exactly granted), elements appended, the
    // realloc request that follows (in elements; 0 = none).
    struct Case {
        u32 used;
        u32 appended;
        u32 requested;
    };
    const Case cases[] = {
        {0, 1, 8}, {8, 1, 16}, {7, 1, 8}, {0, 8, 8}, {0, 9, 16}, {3, 13, 16}, {16, 1, 24}, {5, 20, 32},
    };
    for (const Case& c : cases) {
        ExactAllocator alloc;
        Array<Plain> a(&alloc);
        if (c.used) {
            a.resize(c.used); // exactly used elements of capacity
            a.clear();
            for (u32 i = 0; i < c.used; ++i)
                a.push_back({i, i});
        }
        ASSERT_EQ(a.capacity(), c.used ? c.used : 0u);
        alloc.calls.clear();
        std::vector<Plain> src(c.appended, Plain{7, 9});
        const u32 at = c.appended == 1 ? a.push_back(src[0]) : a.append(c.appended, src.data());
        EXPECT_EQ(at, c.used);
        EXPECT_EQ(a.count(), c.used + c.appended);
        if (c.requested) {
            ASSERT_EQ(alloc.calls.size(), 1u) << c.used << "+" << c.appended;
            EXPECT_EQ(alloc.calls[0], "realloc:" + std::to_string(c.requested * sizeof(Plain)));
            EXPECT_EQ(a.capacity(), c.requested);
        } else {
            EXPECT_TRUE(alloc.calls.empty());
        }
        for (u32 i = 0; i < c.used; ++i)
            EXPECT_EQ(a[i].a, i);
        EXPECT_EQ(a[c.used + c.appended - 1].b, 9u);
    }
}

TEST(Array, ResizeBelowUsedKeepsStorageAndAboveReallocatesExactly) {
    ExactAllocator alloc;
    Array<int> a(&alloc);
    ASSERT_TRUE(a.resize(5));
    EXPECT_EQ(alloc.calls, std::vector<std::string>{"realloc:20"});
    EXPECT_EQ(a.capacity(), 5u);
    std::iota(a.begin(), a.end(), 0);
    int* storage = a.data();
    ASSERT_TRUE(a.resize(2));
    EXPECT_EQ(a.count(), 2u);
    EXPECT_EQ(a.capacity(), 5u);
    EXPECT_EQ(a.data(), storage);
    ASSERT_TRUE(a.resize(5)); // within capacity: no call
    EXPECT_EQ(alloc.calls.size(), 1u);
    EXPECT_EQ(a[4], 4); // capacity never shrank; the elements are still there

    alloc.fail = true;
    test::LogSession log;
    EXPECT_FALSE(a.resize(6));
    EXPECT_EQ(a.count(), 5u);
    EXPECT_EQ(a.capacity(), 5u);
    EXPECT_EQ(a.data(), storage);
    EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2, 3, 4}));
}

// Room without elements: the storage grows to exactly the room asked for, the elements and their count stay, and
// room it already has takes no call; elements with lifetimes are moved, none made.
TEST(Array, ReserveGrowsTheStorageExactlyAndMakesNoElement) {
    ExactAllocator alloc;
    Array<int> a(&alloc);
    a.push_back(7);
    ASSERT_TRUE(a.reserve(20));
    EXPECT_EQ(alloc.calls, (std::vector<std::string>{"realloc:32", "realloc:80"}));
    EXPECT_EQ(a.capacity(), 20u);
    EXPECT_EQ(values(a), std::vector<int>{7});
    ASSERT_TRUE(a.reserve(10));
    EXPECT_EQ(alloc.calls.size(), 2u);
    alloc.fail = true;
    test::LogSession log;
    EXPECT_FALSE(a.reserve(21));
    EXPECT_EQ(a.capacity(), 20u);
    EXPECT_EQ(values(a), std::vector<int>{7});

    test::CountedScope scope;
    ExactAllocator counted_alloc;
    {
        Array<Counted> c(&counted_alloc);
        c.push_back(Counted(1));
        ASSERT_TRUE(c.reserve(16));
        EXPECT_EQ(c.count(), 1u);
        EXPECT_EQ(c[0].value, 1);
        EXPECT_EQ(Counted::stats().live(), 1);
    }
    EXPECT_EQ(Counted::stats().live(), 0);
    EXPECT_EQ(counted_alloc.live, 0);
}

TEST(Array, FailedReallocationFallsBackToFreshBlockOfGranularityEight) {
    test::LogSession log;
    ExactAllocator alloc;
    Array<int> a(&alloc);
    const int src[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    alloc.fail_realloc = true;
    EXPECT_EQ(a.append(3, src), 0u);
    EXPECT_EQ(a.append(8, src + 3), 3u);
    EXPECT_EQ(alloc.calls, (std::vector<std::string>{"realloc:32", "alloc:32", "realloc:64", "alloc:64", "free"}));
    EXPECT_EQ(a.capacity(), 16u);
    EXPECT_EQ(values(a), std::vector<int>(src, src + 11));

    // When the fresh allocation fails as well, the array is unchanged and the result is npos.
    a.resize(16);
    alloc.calls.clear();
    alloc.fail_alloc = true;
    int* storage = a.data();
    EXPECT_EQ(a.push_back(99), Array<int>::npos);
    EXPECT_EQ(alloc.calls, (std::vector<std::string>{"realloc:96", "alloc:96"}));
    EXPECT_EQ(a.count(), 16u);
    EXPECT_EQ(a.capacity(), 16u);
    EXPECT_EQ(a.data(), storage);
    EXPECT_EQ(a[10], 10);
}

// Reports half of what it granted.
class UnderReportingAllocator : public ExactAllocator {
protected:
    void* do_realloc(void* block, u32 size, u32* out_size) override {
        void* result = ExactAllocator::do_realloc(block, size, out_size);
        *out_size = size / 2;
        return result;
    }
};

TEST(Array, CapacityBelowTheCountAssertsAndKeepsTheRequest) {
    test::AssertRecorder recorder;
    UnderReportingAllocator alloc;
    Array<int> a(&alloc);
    a.push_back(1);
    EXPECT_EQ(a.capacity(), 4u); // the reported size counts while it covers the elements
    EXPECT_EQ(recorder.count(), 0u);
    for (int i = 2; i <= 5; ++i)
        a.push_back(i);
    EXPECT_TRUE(recorder.fired("_total >= _used"));
    EXPECT_EQ(a.capacity(), 8u);
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3, 4, 5}));
    recorder.clear();
    ASSERT_TRUE(a.resize(20));
    EXPECT_TRUE(recorder.fired("_total >= _used"));
    EXPECT_EQ(a.capacity(), 20u);
    a[19] = 5;
    EXPECT_EQ(a[19], 5);

    recorder.clear();
    BitArray bits(&alloc);
    ASSERT_TRUE(bits.resize(100));
    EXPECT_TRUE(recorder.fired("_total >= _used"));
    EXPECT_EQ(bits.capacity(), 128u);
    bits.set(99);
    EXPECT_TRUE(bits.test(99));
}

TEST(Array, InsertRawShiftsOrReplacesTheBlock) {
    ExactAllocator alloc;
    Array<int> a(&alloc);
    const int five[5] = {0, 1, 2, 3, 4};
    const int two[2] = {70, 71};
    a.append(5, five);
    ASSERT_EQ(a.capacity(), 8u);
    alloc.calls.clear();

    // With room: the tail moves up, nothing is allocated.
    EXPECT_EQ(a.insert_raw(1, 2, two, 8), 1u);
    EXPECT_EQ(values(a), (std::vector<int>{0, 70, 71, 1, 2, 3, 4}));
    EXPECT_TRUE(alloc.calls.empty());

    // at is cut to count().
    EXPECT_EQ(a.insert_raw(100, 1, two, 8), 7u);
    EXPECT_EQ(a[7], 70);

    // Without room: a plain allocation of a multiple of the granularity, the old block freed.
    EXPECT_EQ(a.insert_raw(0, 2, two, 5), 0u);
    EXPECT_EQ(alloc.calls, (std::vector<std::string>{"alloc:40", "free"}));
    EXPECT_EQ(a.capacity(), 10u);
    EXPECT_EQ(values(a), (std::vector<int>{70, 71, 0, 70, 71, 1, 2, 3, 4, 70}));

    // A null source opens a gap; its elements are the caller's to fill.
    EXPECT_EQ(a.insert_raw(2, 1, nullptr, 8), 2u);
    EXPECT_EQ(a.count(), 11u);
    EXPECT_EQ(a[3], 0);

    // A failed allocation leaves the array as it was.
    test::LogSession log;
    alloc.fail = true;
    const std::vector<int> before = values(a);
    EXPECT_EQ(a.insert_raw(0, 100, nullptr, 8), Array<int>::npos);
    EXPECT_EQ(values(a), before);
}

TEST(Array, EraseCutsOversizedRanges) {
    struct Case {
        u32 at;
        u32 count;
        std::vector<int> left;
        bool asserts;
    };
    const Case cases[] = {
        {4, 1, {0, 1, 2, 3}, false},    // the last element
        {0, 5, {}, false},              // everything
        {1, 2, {0, 3, 4}, false},       // the middle
        {3, 5, {0, 1, 2}, true},        // past the end: only what exists goes
        {5, 0, {0, 1, 2, 3, 4}, false}, // nothing, at the end
        {5, 1, {0, 1, 2, 3, 4}, true},
        {2, 0xFFFFFFFFu, {0, 1}, true}, // a count that wraps 32 bits
    };
    for (const Case& c : cases) {
        test::AssertRecorder recorder;
        Array<int> a;
        const int five[5] = {0, 1, 2, 3, 4};
        a.append(5, five);
        a.erase(a.data() + c.at, c.count);
        EXPECT_EQ(values(a), c.left) << c.at << "," << c.count;
        EXPECT_EQ(recorder.fired("at + count < _used"), c.asserts) << c.at << "," << c.count;
    }
    // A position outside the array removes nothing.
    test::AssertRecorder recorder;
    Array<int> a, b;
    a.push_back(1);
    b.push_back(2);
    a.erase(b.data(), 1);
    EXPECT_EQ(a.count(), 1u);
    EXPECT_TRUE(recorder.fired("at + count < _used"));
}

TEST(Array, OutOfRangeAccessAssertsAndStaysInsideTheArray) {
    test::AssertRecorder recorder;
    Array<int> a;
    EXPECT_EQ(a.last(), nullptr);
    a[0] = 5; // empty: writes go to the stand-in element
    EXPECT_TRUE(recorder.fired("i < _used"));
    EXPECT_EQ(a.count(), 0u);
    a.push_back(1);
    a.push_back(2);
    recorder.clear();
    a.at(2) = 99;
    EXPECT_EQ(a.at(7), 0); // the stand-in does not keep what was written into it
    EXPECT_EQ(recorder.count(), 2u);
    EXPECT_EQ(recorder.failures()[0].expression, "i < _used");
    EXPECT_EQ(values(a), (std::vector<int>{1, 2}));
    EXPECT_EQ(*a.last(), 2);
    const u32 capacity = a.capacity();
    const int* storage = a.data();
    a.clear();
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.capacity(), capacity);
    EXPECT_EQ(a.data(), storage);
}

TEST(Array, NullAllocatorAssertsAndUsesTheDefault) {
    test::AssertRecorder recorder;
    Array<int> a(nullptr);
    EXPECT_TRUE(recorder.fired("_alloc"));
    EXPECT_EQ(a.allocator(), MemoryManager::default_allocator());
    a.push_back(3);
    EXPECT_EQ(a[0], 3);
}

TEST(Array, PushingAnOwnElementSurvivesGrowth) {
    ExactAllocator alloc;
    Array<Plain> a(&alloc);
    for (u32 i = 0; i < 8; ++i)
        a.push_back({i, i * 10});
    ASSERT_EQ(a.capacity(), a.count());
    a.push_back(a[3]);
    a.append(4, a.data()); // the source is the array's own storage
    a.insert_raw(0, 2, a.data() + 6, 8);
    ASSERT_EQ(a.count(), 15u);
    EXPECT_EQ(a[0].a, 6u);
    EXPECT_EQ(a[1].a, 7u);
    EXPECT_EQ(a[10].b, 30u);
    EXPECT_EQ(a[11].a, 0u);
    EXPECT_EQ(a[14].a, 3u);

    test::CountedScope scope;
    {
        Array<Counted> c(&alloc);
        for (int i = 0; i < 8; ++i)
            c.push_back(Counted(i));
        c.push_back(c[5]);
        EXPECT_EQ(c[8].value, 5);
    }
    EXPECT_EQ(Counted::stats().live(), 0);
}

TEST(Array, ElementsWithLifetimesAreConstructedMovedAndDestroyedExactlyOnce) {
    test::CountedScope scope;
    const auto& s = Counted::stats();
    ExactAllocator alloc;
    {
        Array<Counted> a(&alloc);
        for (int i = 0; i < 20; ++i)
            a.push_back(Counted(i));
        EXPECT_EQ(s.live(), 20);
        EXPECT_EQ(s.copied, 0); // growth moves, never copies
        // Growth of elements that are not plain bytes never uses realloc.
        for (const std::string& call : alloc.calls)
            EXPECT_EQ(call.rfind("realloc", 0), std::string::npos) << call;

        const Counted two[2] = {Counted(100), Counted(101)};
        a.insert_raw(3, 2, two, 8);
        a.erase(a.data() + 10, 4);
        EXPECT_EQ(a.count(), 18u);
        EXPECT_EQ(s.live(), 18 + 2);
        std::vector<int> got;
        for (const Counted& c : a)
            got.push_back(c.value);
        EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 100, 101, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19}));

        ASSERT_TRUE(a.resize(30)); // beyond capacity: default elements appended
        EXPECT_EQ(a[29].value, -1);
        EXPECT_EQ(s.live(), 30 + 2);
        ASSERT_TRUE(a.resize(4));
        EXPECT_EQ(s.live(), 4 + 2);
        a.clear();
        EXPECT_EQ(s.live(), 2);
        a.append(2, two);
    }
    EXPECT_EQ(s.live(), 0);
    EXPECT_EQ(alloc.live, 0);
}

TEST(Array, MovesTransferStorage) {
    ExactAllocator alloc;
    Array<int> a(&alloc);
    a.push_back(4);
    Array<int> b(static_cast<Array<int>&&>(a));
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b.allocator(), &alloc);
    Array<int> c(&alloc);
    c.push_back(1);
    c = static_cast<Array<int>&&>(b);
    EXPECT_EQ(c[0], 4);
    EXPECT_EQ(alloc.live, 1);
}

TEST(DynArray, DestroysOwningElementsAndEraseReturnsPosition) {
    ExactAllocator outer, inner;
    {
        DynArray<Array<int>> rows(&outer);
        for (int r = 0; r < 10; ++r) {
            Array<int> row(&inner);
            for (int i = 0; i <= r; ++i)
                row.push_back(r * 100 + i);
            rows.push_back(static_cast<Array<int>&&>(row));
        }
        EXPECT_EQ(inner.live, 10);
        EXPECT_EQ(rows[9][9], 909);

        Array<int>* next = rows.erase(rows.data() + 2, 3);
        EXPECT_EQ(next, rows.data() + 2);
        EXPECT_EQ((*next)[0], 500);
        EXPECT_EQ(inner.live, 7);
        EXPECT_EQ(rows.count(), 7u);
    }
    EXPECT_EQ(inner.live, 0);
    EXPECT_EQ(outer.live, 0);
}

} // namespace
