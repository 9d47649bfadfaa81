// BitArray, CArray and FixedArray.
#include "Core/ct/BitArray.h"
#include "Core/ct/CArray.h"
#include "Core/ct/FixedArray.h"

#include "ContainerTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using test::Counted;
using test::ExactAllocator;

TEST(BitArray, ResizeRequestsWholeWordsAndCountsCapacityInBits) {
    // bits asked for -> bytes requested
    const std::pair<u32, u32> cases[] = {{1, 4}, {9, 4}, {32, 4}, {33, 8}, {64, 8}, {65, 12}, {1000, 128}};
    for (const auto& [bits, bytes] : cases) {
        ExactAllocator alloc;
        BitArray b(&alloc);
        ASSERT_TRUE(b.resize(bits));
        EXPECT_EQ(alloc.calls, std::vector<std::string>{"realloc:" + std::to_string(bytes)}) << bits;
        EXPECT_EQ(b.capacity(), bytes * 8);
        EXPECT_EQ(b.count(), bits);
        for (u32 i = 0; i < bits; ++i)
            EXPECT_FALSE(b.test(i)); // fresh memory reads as zero bits
    }
}

TEST(BitArray, BitsLandInTheirWordsAndOutOfRangeIsRefused) {
    test::AssertRecorder recorder;
    ExactAllocator alloc;
    BitArray b(&alloc);
    ASSERT_TRUE(b.resize(70));
    b.set(0);
    b.set(33);
    b.set(69);
    EXPECT_EQ(b.data()[0], 1u);
    EXPECT_EQ(b.data()[1], 2u);
    EXPECT_EQ(b.data()[2], 1u << 5);
    b.clear(33);
    EXPECT_FALSE(b.test(33));
    EXPECT_TRUE(b.test(69));
    EXPECT_EQ(recorder.count(), 0u);

    b.set(70);
    b.clear(95);
    EXPECT_FALSE(b.test(70));
    EXPECT_EQ(recorder.count(), 3u);
    EXPECT_TRUE(recorder.fired("i < _used"));
    EXPECT_EQ(b.data()[2], 1u << 5); // the bits past the count were not touched

    // Shrinking keeps the storage; growing within it brings old bits back into use.
    ASSERT_TRUE(b.resize(10));
    EXPECT_EQ(b.capacity(), 96u);
    ASSERT_TRUE(b.resize(96));
    EXPECT_TRUE(b.test(69));
    EXPECT_EQ(alloc.calls.size(), 1u);

    test::LogSession log;
    alloc.fail = true;
    EXPECT_FALSE(b.resize(200));
    EXPECT_EQ(b.count(), 96u);
    EXPECT_TRUE(b.test(0));
}

TEST(BitArray, SwapExchangesTheBitsAndEachBlockGoesBackToItsOwnAllocator) {
    ExactAllocator first_alloc, second_alloc;
    {
        BitArray first(&first_alloc), second(&second_alloc);
        ASSERT_TRUE(first.resize(40));
        first.set(39);
        ASSERT_TRUE(second.resize(5));
        second.set(1);
        const u32* first_block = first.data();
        first.swap(second);
        EXPECT_EQ(first.count(), 5u);
        EXPECT_EQ(first.capacity(), 32u);
        EXPECT_TRUE(first.test(1));
        EXPECT_EQ(second.count(), 40u);
        EXPECT_EQ(second.capacity(), 64u);
        EXPECT_TRUE(second.test(39));
        EXPECT_EQ(second.data(), first_block);
        // Growing goes through the allocator that gave the block.
        ASSERT_TRUE(second.resize(65));
        EXPECT_TRUE(second.test(39));
    }
    EXPECT_EQ(first_alloc.calls, (std::vector<std::string>{"realloc:8", "realloc:12", "free"}));
    EXPECT_EQ(second_alloc.calls, (std::vector<std::string>{"realloc:4", "free"}));
    EXPECT_EQ(first_alloc.live, 0);
    EXPECT_EQ(second_alloc.live, 0);
}

TEST(CArray, CapacityAndCountAssertions) {
    test::AssertRecorder recorder;
    CArray<int, 4> a;
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.max_size(), 4u);
    EXPECT_EQ(static_cast<const void*>(a.data()), reinterpret_cast<const u8*>(&a) + sizeof(u32));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(a.push_back(i * 10));
    EXPECT_EQ(recorder.count(), 0u);

    EXPECT_FALSE(a.push_back(99)); // full: dropped
    EXPECT_TRUE(recorder.fired("_size < MaxSize"));
    EXPECT_EQ(a.count(), 4u);
    EXPECT_EQ(a[3], 30);

    recorder.clear();
    a.set_count(2);
    EXPECT_EQ(a[1], 10);
    a[2] = 77; // beyond the count: the stand-in takes it
    EXPECT_TRUE(recorder.fired("i<_size"));
    a.set_count(4);
    EXPECT_EQ(a[2], 20); // set_count neither constructs nor destroys

    recorder.clear();
    a.set_count(4);
    EXPECT_EQ(recorder.count(), 0u);
    a.set_count(5);
    EXPECT_TRUE(recorder.fired("count <= MaxSize"));
    EXPECT_EQ(a.count(), 4u);
    a.clear();
    EXPECT_EQ(a.count(), 0u);
    a.set_count(1);
    EXPECT_EQ(a[0], 0); // clear keeps the elements
}

TEST(CArray, AllElementsLiveForTheWholeLifetime) {
    test::CountedScope scope;
    {
        CArray<Counted, 8> a;
        EXPECT_EQ(Counted::stats().live(), 8);
        a.push_back(Counted(5));
        a.clear();
        a.set_count(3);
        EXPECT_EQ(Counted::stats().live(), 8);
        EXPECT_EQ(a[0].value, 5);
        EXPECT_EQ(a[1].value, -1);
    }
    EXPECT_EQ(Counted::stats().live(), 0);
}

TEST(FixedArray, OwnedStorageIsFreedAndForeignStorageIsNot) {
    test::CountedScope scope;
    {
        FixedArray<Counted> owned;
        ASSERT_TRUE(owned.allocate(3));
        EXPECT_EQ(owned.count(), 3u);
        EXPECT_TRUE(owned.owns_storage());
        owned[1].value = 11;
        EXPECT_EQ(Counted::stats().live(), 3);
    }
    EXPECT_EQ(Counted::stats().live(), 0);

    Counted resource[4] = {Counted(1), Counted(2), Counted(3), Counted(4)};
    {
        FixedArray<Counted> view;
        view.assign(resource, 4, false);
        EXPECT_EQ(view.count_word(), 4u | 0x08000000u);
        EXPECT_EQ(view.count(), 4u);
        EXPECT_FALSE(view.owns_storage());
        EXPECT_EQ(view[3].value, 4);
    }
    EXPECT_EQ(Counted::stats().live(), 4); // nothing of the resource destroyed
    EXPECT_EQ(resource[3].value, 4);
}

TEST(FixedArray, IndexOutOfRangeAsserts) {
    test::AssertRecorder recorder;
    FixedArray<int> a;
    ASSERT_TRUE(a.allocate(2));
    EXPECT_EQ(a[0], 0);
    a[2] = 5;
    EXPECT_TRUE(recorder.fired("index < count()"));
    EXPECT_EQ(a[1], 0);
    a.release();
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.data(), nullptr);
}

} // namespace
