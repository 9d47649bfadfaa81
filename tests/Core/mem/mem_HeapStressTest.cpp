// A randomised run of every allocator operation against a model: blocks never overlap, their
// contents survive every operation, and the statistics equal the sums of the usable sizes.
#include "Core/base/PlatformConstants.h"
#include "Core/mem/HeapAllocator.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpaceAlloc.h"

#include "MemTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace PlatformConstants;

#if defined(__SANITIZE_ADDRESS__)
constexpr int Steps = 30000;
#else
constexpr int Steps = 120000;
#endif
constexpr int Slots = 1500;
constexpr int CheckEvery = 2000;

struct Block {
    char* data = nullptr;
    u32 size = 0;   // bytes the model promises to keep
    u32 usable = 0; // what the allocator reported
    u8 seed = 0;
    Allocator* owner = nullptr;
};

void fill(Block& b, u8 seed) {
    b.seed = seed;
    for (u32 i = 0; i < b.size; ++i)
        b.data[i] = char(u8(seed + i * 7));
}

bool intact(const Block& b, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i)
        if (b.data[i] != char(u8(b.seed + i * 7)))
            return false;
    return true;
}

class Model {
public:
    Model() : _rng(20261216u), _buffer(6 << 20), _space("StressSpace", _buffer.data(), _buffer.size(), 8) {
        _blocks.resize(Slots);
        _space_base = u32(_space.stats().current);
    }

    void run() {
        for (int step = 0; step < Steps; ++step) {
            one_step();
            if (step % CheckEvery == 0)
                check_all();
        }
        check_all();
        for (Block& b : _blocks)
            release(b);
        EXPECT_EQ(_heap.stats().current, 0);
        EXPECT_EQ(_heap.stats().live, 0);
        EXPECT_EQ(_space.stats().live, 0);
        EXPECT_EQ(_space.free_bytes(), _space.total_free_space());
        EXPECT_GT(_heap.stats().alloc + _heap.stats().realloc, Steps / 4);
        EXPECT_GT(_space.stats().alloc + _space.stats().realloc, Steps / 8);
    }

private:
    // Sizes from 0 to 64 KiB, spread evenly over their logarithm.
    u32 random_size() {
        const u32 bits = std::uniform_int_distribution<u32>(0, 16)(_rng);
        return std::uniform_int_distribution<u32>(0, (1u << bits) - 1)(_rng) + (bits == 0 ? 0 : (1u << bits) / 2);
    }
    u32 pick(u32 n) { return std::uniform_int_distribution<u32>(0, n - 1)(_rng); }

    Allocator* random_owner() { return pick(3) == 0 ? static_cast<Allocator*>(&_space) : &_heap; }

    void one_step() {
        Block& b = _blocks[pick(Slots)];
        if (!b.data) {
            Allocator* owner = random_owner();
            const u32 size = random_size();
            u32 out = 0;
            void* data = nullptr;
            switch (pick(3)) {
            case 0:
                data = owner->alloc(size, &out);
                break;
            case 1:
                data = owner->alloc_aligned(size, 16u << pick(6), &out);
                break;
            default:
                data = owner->realloc(nullptr, size, &out);
                break;
            }
            if (!data) {
                ASSERT_EQ(owner, static_cast<Allocator*>(&_space)) << "the global heap refused " << size;
                return;
            }
            ASSERT_EQ(out, owner->block_size(data));
            ASSERT_GE(out, size);
            b = Block{static_cast<char*>(data), size, out, 0, owner};
            fill(b, u8(pick(256)));
            return;
        }
        ASSERT_TRUE(intact(b, b.size)) << "contents lost before an operation";
        switch (pick(6)) {
        case 0:
        case 1:
            release(b);
            return;
        case 2:
        case 3: {
            const u32 size = random_size();
            u32 out = 0;
            void* data = b.owner->realloc(b.data, size, &out);
            if (!data) {
                ASSERT_EQ(b.owner, static_cast<Allocator*>(&_space));
                ASSERT_TRUE(intact(b, b.size)) << "a failed reallocation changed the block";
                return;
            }
            b.data = static_cast<char*>(data);
            b.usable = out;
            ASSERT_EQ(out, b.owner->block_size(data));
            const u32 kept = std::min(b.size, size);
            b.size = kept;
            ASSERT_TRUE(intact(b, kept)) << "a reallocation lost contents";
            b.size = size;
            fill(b, u8(b.seed + 1));
            return;
        }
        case 4: {
            const u32 size = pick(b.usable + 1);
            u32 out = 0;
            b.owner->shrink(b.data, size, &out);
            ASSERT_EQ(out, b.owner->block_size(b.data));
            ASSERT_GE(out, size);
            b.usable = out;
            b.size = std::min(b.size, size);
            ASSERT_TRUE(intact(b, b.size));
            return;
        }
        default: {
            const u32 size = random_size();
            u32 out = 0;
            void* same = b.owner->resize(b.data, size, &out);
            if (same) {
                ASSERT_EQ(same, b.data);
                b.usable = b.owner->block_size(b.data);
                ASSERT_GE(b.usable, size);
                b.size = std::min(b.size, size);
            }
            ASSERT_TRUE(intact(b, b.size));
            return;
        }
        }
    }

    void release(Block& b) {
        if (!b.data)
            return;
        b.owner->free(b.data);
        b = Block{};
    }

    void check_all() {
        std::vector<const Block*> live;
        u64 heap_bytes = 0, space_bytes = 0;
        i32 heap_live = 0, space_live = 0;
        for (const Block& b : _blocks) {
            if (!b.data)
                continue;
            live.push_back(&b);
            ASSERT_TRUE(intact(b, b.size));
            ASSERT_EQ(b.owner->block_size(b.data), b.usable);
            if (b.owner == &_heap) {
                heap_bytes += b.usable;
                ++heap_live;
            } else {
                space_bytes += b.usable + HeapChunkOverhead;
                ++space_live;
                ASSERT_GE(b.data, _buffer.data());
                ASSERT_LE(b.data + b.usable, _buffer.data() + _buffer.size());
            }
        }
        std::sort(live.begin(), live.end(), [](const Block* a, const Block* b) { return a->data < b->data; });
        for (size_t i = 1; i < live.size(); ++i)
            ASSERT_LE(live[i - 1]->data + live[i - 1]->usable, live[i]->data) << "blocks overlap";
        EXPECT_EQ(u64(u32(_heap.stats().current)), heap_bytes);
        EXPECT_EQ(_heap.stats().live, heap_live);
        EXPECT_EQ(u64(u32(_space.stats().current)), space_bytes + _space_base);
        EXPECT_EQ(_space.stats().live, space_live);
        EXPECT_EQ(u32(_space.stats().current), _space.capacity() - _space.free_bytes());
        test::global_free_bytes(); // the global space's full consistency check
    }

    std::mt19937 _rng;
    test::AlignedBuffer _buffer;
    HeapAllocator _heap{"Stress"};
    SpaceAlloc _space;
    u32 _space_base = 0;
    std::vector<Block> _blocks;
};

TEST(HeapStress, RandomOperationsAgainstAModel) {
    Model model;
    model.run();
}

} // namespace
