// The physics world module: defaults without a node, the scale and time-step refusals, collision groups,
// sub-steps counted with the library's internal tick callback, the broadphase limit and "PhysMem".
#include "Core/da/da_TagSet.h"
#include "Core/mem/HeapAllocator.h"
#include "Core/mem/MemoryManager.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_World.h"

#include "PhysicsTestSupport.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <vector>

namespace {

using phys_test::count_prefix;
using phys_test::has_line;

struct PhysWorldTest : phys_test::ScaleFixture {
    ~PhysWorldTest() override {
        if (world.is_initialized())
            world.uninitialize();
    }
    // Initialises the world with the "PhysWorld" node of the text (null when the text is empty).
    bool start(const std::string& text = "") {
        if (!text.empty())
            tree = phys_test::parse("config { module { PhysWorld { " + text + " } } }");
        DataTree::Node* node = tree ? tree->get_node("/config/module/PhysWorld") : nullptr;
        if (!text.empty()) {
            EXPECT_NE(node, nullptr);
        }
        if (!world.initialize(node))
            return false;
        world.collision_world()->setInternalTickCallback(&on__tick, &ticks);
        return true;
    }
    // Sub-steps the library performs during one module update of dt milliseconds.
    int frame(f32 dt) {
        ticks = 0;
        world.update(dt);
        return ticks;
    }
    static void on__tick(btDynamicsWorld* w, btScalar) { ++*static_cast<int*>(w->getWorldUserInfo()); }

    std::unique_ptr<DataTree> tree;
    PhysWorld world;
    int ticks = 0;
};

TEST_F(PhysWorldTest, WithoutANodeEveryDefaultStays) {
    ASSERT_TRUE(start());
    EXPECT_STREQ(world.name(), "PhysWorld");
    EXPECT_EQ(phys::world_scale(), 1.0f);
    EXPECT_EQ(world.max_substep_count(), 10u);
    EXPECT_EQ(world.fixed_time_step(), 0.016666668f);
    EXPECT_TRUE(world.enabled());
    EXPECT_TRUE(has_line(log.lines(), "note|PhysWorld|using non-parallel collision-dispatcher\n"));
    EXPECT_EQ(count_prefix(log.lines(), "warning|PhysWorld|"), 0u);
    EXPECT_TRUE(TagSet::is_registered("CollisionGroup"));
    EXPECT_EQ(world.collision_world()->getGravity(), btVector3(0, -10, 0));
    EXPECT_TRUE(CollisionGeometry::is_pool_registered());
    EXPECT_NE(ResourceCache::Instance()->pool(StringUtil::hash("CollisionGeometry2")), nullptr);

    ASSERT_TRUE(world.uninitialize());
    EXPECT_EQ(world.collision_world(), nullptr);
    EXPECT_FALSE(CollisionGeometry::is_pool_registered());
    EXPECT_EQ(ResourceCache::Instance()->pool(StringUtil::hash("CollisionGeometry2")), nullptr);
}

TEST_F(PhysWorldTest, ScalesBelowATenthAreRefused) {
    ASSERT_TRUE(start("scale = 0.05"));
    EXPECT_EQ(phys::world_scale(), 1.0f);
    EXPECT_TRUE(has_line(log.lines(), "warning|PhysWorld|world-scale is too small (0), ignoring\n"));
    log.clear();
    world.configure(phys_test::parse("PhysWorld { scale = 0.1 }")->get_node("/PhysWorld"));
    EXPECT_EQ(phys::world_scale(), 0.1f);
    EXPECT_TRUE(has_line(log.lines(), "note|PhysWorld|using scale 0.100\n"));
    world.configure(phys_test::parse("PhysWorld { scale = -3 }")->get_node("/PhysWorld"));
    EXPECT_EQ(phys::world_scale(), 0.1f);
    // A value of another type raises the attribute assertion and changes nothing.
    test::AssertRecorder asserts;
    world.configure(phys_test::parse("PhysWorld { scale = \"big\" }")->get_node("/PhysWorld"));
    EXPECT_TRUE(asserts.fired("_type == typeNumber || _type == typeBinaryFloat"));
    EXPECT_EQ(phys::world_scale(), 0.1f);
}

TEST_F(PhysWorldTest, ANamelessGroupIsSkippedAndTheNextTakesItsBit) {
    ASSERT_TRUE(start("collision-group-list { group { name = \"static\" } group { } group { name = \"actor\" } }"));
    EXPECT_EQ(TagSet::mask_from_names("CollisionGroup", "static"), 0x1u);
    EXPECT_EQ(TagSet::mask_from_names("CollisionGroup", "actor"), 0x2u);
    EXPECT_EQ(TagSet::mask_from_names("CollisionGroup", "static|actor|ghost"), 0x3u);
    EXPECT_TRUE(has_line(log.lines(), "warning|PhysWorld|collision-group 1 has no name specified, ignoring\n"));
    EXPECT_EQ(count_prefix(log.lines(), "warning|PhysWorld|collision-group"), 1u);
    EXPECT_TRUE(has_line(log.lines(), "note|PhysWorld|\"actor\" collision-group added\n"));

    // A new list replaces the groups; the tags outlive the module.
    world.configure(
        phys_test::parse("PhysWorld { collision-group-list { group { name = \"actor\" } } }")->get_node("/PhysWorld"));
    ASSERT_TRUE(world.uninitialize());
    EXPECT_EQ(TagSet::mask_from_names("CollisionGroup", "actor"), 0x1u);
    EXPECT_EQ(TagSet::mask_from_names("CollisionGroup", "static"), 0u);
}

TEST_F(PhysWorldTest, FramesRunFixedSubStepsAndCarryTheRemainder) {
    ASSERT_TRUE(start());
    EXPECT_EQ(frame(40.0f), 2);
    // 6.67 ms were carried: 12 ms more make a step, which 12 ms alone would not.
    EXPECT_EQ(frame(12.0f), 1);
    EXPECT_EQ(frame(5.0f), 0);
    EXPECT_EQ(frame(1000.0f), 10);
}

TEST_F(PhysWorldTest, NoStepWhileDisabled) {
    ASSERT_TRUE(start());
    world.set_disabled(true);
    EXPECT_EQ(frame(40.0f), 0);
    world.set_disabled(false);
    EXPECT_EQ(frame(40.0f), 2);
}

TEST_F(PhysWorldTest, SimulationValuesSaturateAndANonPositiveStepIsRefused) {
    ASSERT_TRUE(start("simulation { max_substep_count = 3 fixed_time_step = 0.01 }"));
    EXPECT_TRUE(has_line(log.lines(), "note|PhysWorld|using 3 max.susteps\n"));
    EXPECT_TRUE(has_line(log.lines(), "note|PhysWorld|using fixed timestep 0.010 (100.0 Hz)\n"));
    EXPECT_EQ(frame(1000.0f), 3);

    const struct {
        const char* text;
        u32 substeps;
        f32 step;
    } cases[] = {
        {"max_substep_count = -5 fixed_time_step = 0", 0u, 0.01f},
        {"max_substep_count = 10000000000.0 fixed_time_step = -0.5", 0xFFFFFFFFu, 0.01f},
        {"max_substep_count = 7.9", 7u, 0.01f},
    };
    for (const auto& c : cases) {
        log.clear();
        world.configure(
            phys_test::parse(std::string("PhysWorld { simulation { ") + c.text + " } }")->get_node("/PhysWorld"));
        EXPECT_EQ(world.max_substep_count(), c.substeps) << c.text;
        EXPECT_EQ(world.fixed_time_step(), c.step) << c.text;
    }
    log.clear();
    world.configure(phys_test::parse("PhysWorld { simulation { fixed_time_step = 0 } }")->get_node("/PhysWorld"));
    EXPECT_TRUE(has_line(log.lines(), "warning|PhysWorld|fixed timestep is not positive (0.000000), ignoring\n"));

    // The largest count reaches the library as its largest int: a second of 10 ms steps runs whole.
    world.configure(
        phys_test::parse("PhysWorld { simulation { max_substep_count = 10000000000.0 } }")->get_node("/PhysWorld"));
    EXPECT_EQ(frame(1000.0f), 100);
}

TEST_F(PhysWorldTest, MultipointIterationsReachTheCollisionConfigurationWhenEnabled) {
    ASSERT_TRUE(start("collision { convex_multipoint_iteration { enabled = true perturbation_count = 6 "
                      "min_point_perturbation_threshold = 5 } }"));
    auto* dispatcher = static_cast<btCollisionDispatcher*>(world.collision_world()->getDispatcher());
    auto* convex = static_cast<btConvexConvexAlgorithm::CreateFunc*>(
        dispatcher->getCollisionConfiguration()->getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE,
                                                                                 CONVEX_HULL_SHAPE_PROXYTYPE));
    EXPECT_TRUE(world.multipoint_enabled());
    EXPECT_EQ(convex->m_numPerturbationIterations, 6);
    EXPECT_EQ(convex->m_minimumPointsPerturbationThreshold, 5);

    world.configure(phys_test::parse("PhysWorld { collision { convex_multipoint_iteration { enabled = false "
                                     "perturbation_count = 9 } } }")
                        ->get_node("/PhysWorld"));
    EXPECT_EQ(world.perturbation_count(), 9u);
    EXPECT_EQ(convex->m_numPerturbationIterations, 6);
}

int collision_threads() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            std::string comm;
            std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm") >> comm;
            count += comm == "collision";
        }
        closedir(tasks);
    }
    return count;
}

TEST_F(PhysWorldTest, TheParallelDispatcherFallsBackWithAWarning) {
    ASSERT_TRUE(start("use_parallel_dispatcher = true"));
    EXPECT_EQ(count_prefix(log.lines(), "warning|PhysWorld|parallel collision-dispatcher requested"), 1u);
    EXPECT_TRUE(has_line(log.lines(), "note|PhysWorld|using non-parallel collision-dispatcher\n"));
    EXPECT_EQ(frame(40.0f), 2);
    EXPECT_EQ(collision_threads(), 0);
}

TEST_F(PhysWorldTest, TheBroadphaseTakesAtMostItsLimit) {
    ASSERT_TRUE(start());
    for (u32 i = 0; i < PhysWorld::MaxObjects; ++i)
        ASSERT_TRUE(world.add_object()) << i;
    EXPECT_EQ(count_prefix(log.lines(), "error|"), 0u);
    EXPECT_FALSE(world.add_object());
    EXPECT_TRUE(has_line(log.lines(), "error|PhysWorld|broadphase is full (16384 objects), object refused\n"));
    EXPECT_EQ(world.object_count(), 16384u);
    world.remove_object();
    EXPECT_TRUE(world.add_object());
}

TEST_F(PhysWorldTest, PhysMemHoldsTheLibrarysAllocations) {
    HeapAllocator* mem = PhysMemory::allocator();
    EXPECT_TRUE(PhysMemory::is_installed());
    EXPECT_STREQ(mem->name(), "PhysMem");
    Allocator* registered[MemoryManager::MaxAllocators];
    const u32 n = MemoryManager::get_allocators(MemoryManager::MaxAllocators, registered);
    EXPECT_EQ(std::count(registered, registered + n, mem), 1);

    const i32 live = mem->stats().live, allocs = mem->stats().alloc;
    ASSERT_TRUE(start());
    EXPECT_GT(mem->stats().live, live + 5);
    void* block = btAlignedAlloc(100, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_GE(mem->block_size(block), 100u);
    btAlignedFree(block);
    EXPECT_EQ(frame(40.0f), 2);
    ASSERT_TRUE(world.uninitialize());
    EXPECT_EQ(mem->stats().live, live);
    EXPECT_GT(mem->stats().alloc, allocs);
}

// The bodies' blocks lie together although the program allocates between two bodies. The space may hold holes and
// regions from what ran before in the process, so the blocks need not fill one range; but taken in address order,
// another allocator's block lies between two neighbours only where the space passes from one of its regions (1 MiB,
// taken from the global space) to another, never between most pairs as in a heap the two share.
TEST_F(PhysWorldTest, PhysMemKeepsItsBlocksTogether) {
    HeapAllocator* mem = PhysMemory::allocator();
    Allocator* other = MemoryManager::default_allocator();
    constexpr u32 Count = 256, Size = 640, Between = 1400;
    std::vector<uintptr_t> blocks(Count), others(Count);
    for (u32 i = 0; i < Count; ++i) {
        blocks[i] = reinterpret_cast<uintptr_t>(mem->alloc_aligned(Size, 16));
        others[i] = reinterpret_cast<uintptr_t>(other->alloc(Between));
        ASSERT_TRUE(blocks[i] && others[i]) << i;
    }
    std::vector<uintptr_t> sorted_blocks = blocks, sorted_others = others;
    std::sort(sorted_blocks.begin(), sorted_blocks.end());
    std::sort(sorted_others.begin(), sorted_others.end());
    u32 interrupted = 0;
    for (u32 i = 1; i < Count; ++i) {
        const auto past = std::upper_bound(sorted_others.begin(), sorted_others.end(), sorted_blocks[i - 1]);
        interrupted += past != sorted_others.end() && *past < sorted_blocks[i];
    }
    const uintptr_t span = sorted_blocks.back() - sorted_blocks.front();
    EXPECT_LE(interrupted, span / (1u << 20) + 1) << "span " << span;
    for (u32 i = 0; i < Count; ++i) {
        mem->free(reinterpret_cast<void*>(blocks[i]));
        other->free(reinterpret_cast<void*>(others[i]));
    }
}

// A block larger than what the space grows by at a time, and one that grows by moving, keep what they hold.
TEST_F(PhysWorldTest, PhysMemServesLargeAndMovedBlocks) {
    HeapAllocator* mem = PhysMemory::allocator();
    const i32 current = mem->stats().current, live = mem->stats().live;
    constexpr u32 Large = 3u << 20;
    unsigned char* large = static_cast<unsigned char*>(mem->alloc_aligned(Large, 64));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 64, 0u);
    large[0] = 0x5A;
    large[Large - 1] = 0xA5;
    unsigned char* small = static_cast<unsigned char*>(mem->alloc(100));
    ASSERT_NE(small, nullptr);
    for (u32 i = 0; i < 100; ++i)
        small[i] = static_cast<unsigned char>(i);
    // Another block right behind it makes the growth move it.
    void* behind = mem->alloc(100);
    unsigned char* grown = static_cast<unsigned char*>(mem->realloc(small, 5000));
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(mem->block_size(grown), 5000u);
    for (u32 i = 0; i < 100; ++i)
        ASSERT_EQ(grown[i], i) << i;
    EXPECT_EQ(large[0], 0x5A);
    EXPECT_EQ(large[Large - 1], 0xA5);
    mem->free(grown);
    mem->free(behind);
    mem->free(large);
    EXPECT_EQ(mem->stats().current, current);
    EXPECT_EQ(mem->stats().live, live);
}

TEST_F(PhysWorldTest, TheProgramsNodeDefinesItsGroups) {
    const std::string text = test::read_file(std::string(TARVOS_PROGRAM_DATA_DIR) + "/Kitewing01-app.tc");
    tree = phys_test::parse(text);
    ASSERT_TRUE(start());
    EXPECT_EQ(count_prefix(log.lines(), "warning|"), 0u);
    EXPECT_GT(count_prefix(log.lines(), "note|PhysWorld|\""), 0u);
    EXPECT_EQ(TagSet::mask_from_names("CollisionGroup", "static"), 0x1u);
}

} // namespace
