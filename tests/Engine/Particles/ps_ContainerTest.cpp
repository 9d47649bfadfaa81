// The particle memory and the containers carved from it: capacity changes, release and reuse, the peak log,
// exhaustion of a small block, and the packed order of live records.
#include "Engine/Particles/ps_Container.h"

#include "Core/base/PlatformConstants.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace container_test {

constexpr u32 RecordBytes = 96;

// A fresh particle memory of the size for each test, gone afterwards; the log and the assertions recorded.
struct ParticleMemory : ::testing::Test {
    void SetUp() override { Log::set_level(5); }
    void TearDown() override { ps_Container::shutdown_memory(); }
    // The texts logged on the particle channel, in order.
    std::vector<std::string> lines(const char* kind) {
        std::vector<std::string> out;
        const std::string prefix = std::string(kind) + "|vfx.ParticleSystem|";
        for (const std::string& line : log.lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    test::LogSession log;
    test::AssertRecorder asserts;
};

// Fills the container with particles whose frame numbers them.
void fill(ps_Container& c, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        ps_Particle* p = c.append();
        ASSERT_NE(p, nullptr);
        p->frame = f32(i);
    }
}

TEST_F(ParticleMemory, TheSizeIsLoggedWithThousandsSeparators) {
    Log::set_level(5);
    ASSERT_TRUE(ps_Container::set_memory_size(1048576));
    EXPECT_EQ(lines("note"), std::vector<std::string>{"particle mem-size set to 1'048'576\n"});
    ASSERT_NE(ps_Container::memory(), nullptr);
    EXPECT_STREQ(ps_Container::memory()->name(), "PS-Mem");
    EXPECT_EQ(ps_Container::memory()->capacity(), 1048576u);
    EXPECT_EQ(ps_Container::memory()->alignment(), 8u);
    Allocator* registered[MemoryManager::MaxAllocators];
    const u32 n = MemoryManager::get_allocators(MemoryManager::MaxAllocators, registered);
    for (u32 i = 0; i < n; ++i)
        EXPECT_NE(registered[i], ps_Container::memory()) << "the particle memory is not in the statistics";
}

TEST_F(ParticleMemory, EachNewPeakIsLoggedOnceAndReuseLogsNothing) {
    ASSERT_TRUE(ps_Container::set_memory_size(1048576));
    // The peak is the process's; earlier cases of this program may have raised it.
    ps_Container::forget_peak_usage();
    log.clear();
    ps_Container a, b;
    EXPECT_EQ(a.capacity(), 1024u);
    ASSERT_TRUE(a.allocate());
    ASSERT_TRUE(b.allocate());
    const std::vector<std::string> raised = lines("note");
    ASSERT_EQ(raised.size(), 2u);
    // Usage is the block's size minus its free bytes: the second array adds exactly one chunk of 1024 records.
    const u32 first = ps_Container::peak_usage() - u32(PlatformConstants::heap_chunk_size(1024 * RecordBytes));
    char text[StringUtil::NumberTextSize];
    EXPECT_EQ(raised[0],
              std::string("particle-mem usage increased to ") + StringUtil::format_thousands(text, first, '\'') + "\n");
    EXPECT_EQ(raised[1], std::string("particle-mem usage increased to ") +
                             StringUtil::format_thousands(text, ps_Container::peak_usage(), '\'') + "\n");
    EXPECT_GT(first, 1024 * RecordBytes);
    EXPECT_EQ(ps_Container::peak_usage(), 1048576 - ps_Container::memory()->free_bytes());

    log.clear();
    b.release();
    EXPECT_EQ(b.capacity(), 1024u);
    EXPECT_FALSE(b.has_memory());
    ASSERT_TRUE(b.allocate());
    EXPECT_TRUE(lines("note").empty());
    EXPECT_EQ(ps_Container::memory()->block_size(b.particles()),
              PlatformConstants::heap_usable_size(1024 * RecordBytes));
}

// 100,000 bytes in the documented 32-bit heap, whose space control costs less: the block grows by the difference
// between this platform's smallest space and the documented 504 bytes.
TEST_F(ParticleMemory, ASmallBlockFailsTheSecondSystemAndKeepsTheFirst) {
    ASSERT_TRUE(ps_Container::set_memory_size(100000 + (PlatformConstants::HeapMinSpaceCapacity - 504)));
    ps_Container a, b;
    ASSERT_TRUE(a.allocate());
    log.clear();
    EXPECT_FALSE(b.allocate());
    EXPECT_EQ(lines("error"), std::vector<std::string>{"failed to allocate memory for particles\n"});
    EXPECT_TRUE(asserts.fired("_particle"));
    EXPECT_FALSE(b.has_memory());
    EXPECT_EQ(b.append(), nullptr);
    fill(a, 1024);
    EXPECT_EQ(a.alive_count(), 1024u);
    EXPECT_EQ(a.append(), nullptr); // full: nothing is overwritten
    EXPECT_EQ(a[1023].frame, 1023.0f);
}

TEST_F(ParticleMemory, AllocatingWithoutParticleMemoryIsTheAssertion) {
    ps_Container c;
    EXPECT_FALSE(c.allocate());
    EXPECT_TRUE(asserts.fired("_Alloc"));
    EXPECT_FALSE(c.has_memory());
}

TEST_F(ParticleMemory, TheCurrentCapacityChangesNothingEvenWithLiveParticles) {
    ASSERT_TRUE(ps_Container::set_memory_size(1048576));
    ps_Container c;
    ASSERT_TRUE(c.allocate());
    fill(c, 3);
    const ps_Particle* array = c.particles();
    c.set_capacity(1024);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(c.alive_count(), 3u);
    EXPECT_EQ(c.particles(), array);
    EXPECT_EQ(c[2].alive, 1);
}

// A reload with another max_particle_count while particles live: the assertion, then they die before the
// array takes its new size.
TEST_F(ParticleMemory, ANewCapacityWithLiveParticlesKillsThemAndResizes) {
    ASSERT_TRUE(ps_Container::set_memory_size(1048576));
    ps_Container c;
    ASSERT_TRUE(c.allocate());
    fill(c, 5);
    c.set_capacity(16);
    EXPECT_TRUE(asserts.fired("_alive_count == 0"));
    EXPECT_EQ(c.capacity(), 16u);
    EXPECT_EQ(c.alive_count(), 0u);
    ASSERT_TRUE(c.has_memory());
    EXPECT_EQ(ps_Container::memory()->block_size(c.particles()), PlatformConstants::heap_usable_size(16 * RecordBytes));
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(c[i].alive, 0) << i;
    fill(c, 16);
    EXPECT_EQ(c.append(), nullptr);

    // Without an array only the capacity changes; the next allocate takes that many records.
    ps_Container idle;
    idle.set_capacity(8);
    EXPECT_FALSE(idle.has_memory());
    ASSERT_TRUE(idle.allocate());
    EXPECT_EQ(ps_Container::memory()->block_size(idle.particles()),
              PlatformConstants::heap_usable_size(8 * RecordBytes));
}

TEST_F(ParticleMemory, RemovalKeepsTheLiveRecordsPacked) {
    struct Case {
        bool keep_order;
        u32 index;
        std::vector<f32> left;
    };
    const Case cases[] = {
        {false, 0, {2, 1}},
        {true, 0, {1, 2}},
        {false, 2, {0, 1}},
        {true, 1, {0, 2}},
    };
    ASSERT_TRUE(ps_Container::set_memory_size(1048576));
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.keep_order << " " << k.index);
        ps_Container c;
        ASSERT_TRUE(c.allocate());
        fill(c, 3);
        c.remove(k.index, k.keep_order);
        ASSERT_EQ(c.alive_count(), 2u);
        EXPECT_EQ((std::vector<f32>{c[0].frame, c[1].frame}), k.left);
        EXPECT_EQ(c[0].alive + c[1].alive, 2);
        EXPECT_EQ(c[2].alive, 0);
    }
    ps_Container c;
    ASSERT_TRUE(c.allocate());
    c.remove(0, false);
    EXPECT_TRUE(asserts.fired("index < _alive_count"));
    fill(c, 2);
    c.kill_all();
    EXPECT_EQ(c.alive_count(), 0u);
    EXPECT_EQ(c[0].alive + c[1].alive, 0);
}

// Arrays of a block that was replaced are forgotten, never handed to the new block's allocator.
TEST_F(ParticleMemory, ANewBlockForgetsTheArraysOfTheOldOne) {
    ASSERT_TRUE(ps_Container::set_memory_size(1048576));
    ps_Container c;
    ASSERT_TRUE(c.allocate());
    asserts.clear();
    ASSERT_TRUE(ps_Container::set_memory_size(500000));
    const u32 free_before = ps_Container::memory()->free_bytes();
    c.release();
    EXPECT_FALSE(c.has_memory());
    EXPECT_EQ(ps_Container::memory()->free_bytes(), free_before);
    ASSERT_TRUE(c.allocate());
    c.release();
    EXPECT_EQ(ps_Container::memory()->free_bytes(), free_before);
}

// A container still holding live records when the particle memory is shut down or made again drops its array
// at its next use: nothing is written through it into the new block, where another system's records now are.
TEST_F(ParticleMemory, AnArrayOfAnEarlierBlockIsDroppedAtItsNextUse) {
    for (const bool shut_down_first : {false, true}) {
        SCOPED_TRACE(shut_down_first ? "shut down, then made again" : "made again");
        ASSERT_TRUE(ps_Container::set_memory_size(1048576));
        ps_Container old_one;
        old_one.set_capacity(4);
        ASSERT_TRUE(old_one.allocate());
        ASSERT_NE(old_one.append(), nullptr);
        ASSERT_NE(old_one.append(), nullptr);
        if (shut_down_first)
            ps_Container::shutdown_memory();
        ASSERT_TRUE(ps_Container::set_memory_size(1048576));
        ps_Container current;
        current.set_capacity(4);
        ASSERT_TRUE(current.allocate());
        ps_Particle* first = current.append();
        ASSERT_NE(first, nullptr);
        first->position = Vector3(1.0f, 2.0f, 3.0f);

        EXPECT_FALSE(old_one.has_memory());
        EXPECT_EQ(old_one.alive_count(), 0u);
        EXPECT_EQ(old_one.append(), nullptr);
        old_one.kill_all();
        EXPECT_EQ(old_one.particles(), nullptr);
        EXPECT_EQ(current.alive_count(), 1u);
        EXPECT_EQ(current[0].alive, 1);
        EXPECT_EQ(current[1].alive + current[2].alive, 0);
        EXPECT_EQ(current[0].position.y, 2.0f);
        // Allocating again takes an array of the current block.
        ASSERT_TRUE(old_one.allocate());
        EXPECT_NE(old_one.particles(), current.particles());
        old_one.release();
        current.release();
    }
}

} // namespace container_test
