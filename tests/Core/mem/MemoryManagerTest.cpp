// The memory manager: the named allocators and their registry, the default allocator
// behind the global allocation operators, and the one recursive lock.
#include "Core/base/PlatformConstants.h"
#include "Core/mem/HeapAllocator.h"
#include "Core/mem/MemoryManager.h"

#include "MemTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace PlatformConstants;

std::vector<std::string> registered_names() {
    AllocatorStats stats[MemoryManager::MaxAllocators];
    const u32 n = MemoryManager::get_stats(MemoryManager::MaxAllocators, stats);
    std::vector<std::string> names;
    for (u32 i = 0; i < n; ++i)
        names.push_back(stats[i].name);
    return names;
}

TEST(MemoryManager, TheNamedAllocatorsAreRegisteredInOrder) {
    const std::vector<std::string> names = registered_names();
    ASSERT_GE(names.size(), 6u);
    const char* expected[] = {"StdMem", "TmpMem", "StrMem", "HStrMem", "RgnMem", "TestMem"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(names[i], expected[i]);
    EXPECT_STREQ(MemoryManager::std_allocator()->name(), "StdMem");
    EXPECT_STREQ(MemoryManager::tmp_allocator()->name(), "TmpMem");
    EXPECT_STREQ(MemoryManager::string_allocator()->name(), "StrMem");
    EXPECT_STREQ(MemoryManager::hstr_allocator()->name(), "HStrMem");
    EXPECT_STREQ(MemoryManager::rgn_allocator()->name(), "RgnMem");
    EXPECT_EQ(MemoryManager::default_allocator(), MemoryManager::tmp_allocator());
    // Initialising again changes nothing.
    MemoryManager::initialize();
    EXPECT_EQ(registered_names(), names);
}

TEST(MemoryManager, AllocOfZeroGivesASmallestBlockFromTmpMem) {
    MemoryLock lock;
    const AllocatorStats before = MemoryManager::tmp_allocator()->stats();
    void* block = MemoryManager::alloc(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemoryManager::heap_usable_size(block), HeapMinUsable);
    const AllocatorStats& after = MemoryManager::tmp_allocator()->stats();
    EXPECT_EQ(after.alloc, before.alloc + 1);
    EXPECT_EQ(after.current, before.current + i32(HeapMinUsable));
    MemoryManager::free(block);
    EXPECT_EQ(MemoryManager::tmp_allocator()->stats().current, before.current);
}

TEST(MemoryManager, FreeOfNullChangesNothing) {
    MemoryLock lock;
    const AllocatorStats before = MemoryManager::tmp_allocator()->stats();
    MemoryManager::free(nullptr);
    const AllocatorStats& after = MemoryManager::tmp_allocator()->stats();
    EXPECT_EQ(after.free, before.free);
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(after.current, before.current);
}

TEST(MemoryManager, RegistryKeepsOrderAndIgnoresA65thEntry) {
    const std::vector<std::string> original = registered_names();
    std::vector<std::unique_ptr<HeapAllocator>> extra;
    for (u32 i = 0; registered_names().size() < MemoryManager::MaxAllocators; ++i) {
        extra.push_back(std::make_unique<HeapAllocator>(("Extra" + std::to_string(i)).c_str()));
        MemoryManager::register_allocator(extra.back().get());
    }
    HeapAllocator overflow("Overflow");
    MemoryManager::register_allocator(&overflow);
    std::vector<std::string> full = registered_names();
    EXPECT_EQ(full.size(), MemoryManager::MaxAllocators);
    EXPECT_NE(full.back(), "Overflow");
    // A copy of fewer entries than registered.
    AllocatorStats three[3];
    EXPECT_EQ(MemoryManager::get_stats(3, three), 3u);
    EXPECT_STREQ(three[2].name, "StrMem");
    for (auto& a : extra)
        MemoryManager::unregister_allocator(a.get());
    EXPECT_EQ(registered_names(), original);

    HeapAllocator a("A"), b("B"), c("C");
    MemoryManager::register_allocator(&a);
    MemoryManager::register_allocator(&b);
    MemoryManager::register_allocator(&c);
    MemoryManager::unregister_allocator(&b);
    std::vector<std::string> names = registered_names();
    ASSERT_EQ(names.size(), original.size() + 2);
    EXPECT_EQ(names[original.size()], "A");
    EXPECT_EQ(names[original.size() + 1], "C");
    // Absent: nothing happens.
    MemoryManager::unregister_allocator(&b);
    EXPECT_EQ(registered_names().size(), original.size() + 2);
    MemoryManager::unregister_allocator(&a);
    MemoryManager::unregister_allocator(&c);
    EXPECT_EQ(registered_names(), original);
}

TEST(AllocatorStats, SumAndReset) {
    AllocatorStats a;
    a.name = "a";
    a.current = 10;
    a.alloc = 3;
    AllocatorStats b;
    b.name = "b";
    b.current = 5;
    b.free = 2;
    AllocatorStats sum(a, b);
    EXPECT_STREQ(sum.name, "a");
    EXPECT_EQ(sum.current, 15);
    EXPECT_EQ(sum.alloc, 3);
    EXPECT_EQ(sum.free, 2);
    sum.reset();
    EXPECT_STREQ(sum.name, "a");
    EXPECT_EQ(sum.current + sum.alloc + sum.free, 0);
}

TEST(AllocatorName, IsCopiedAndCut) {
    const std::string longer(200, 'n');
    HeapAllocator a(longer.c_str());
    EXPECT_EQ(std::strlen(a.name()), Allocator::NameSize - 1);
    EXPECT_EQ(a.stats().name, a.name());
}

// ---- the global allocation operators ----

struct alignas(64) Wide {
    char bytes[100];
};

TEST(GlobalOperators, RouteThroughTmpMem) {
    Allocator* tmp = MemoryManager::tmp_allocator();
    const i32 allocs = tmp->stats().alloc;
    const i32 frees = tmp->stats().free;
    int* one = new int(7);
    EXPECT_EQ(tmp->stats().alloc, allocs + 1);
    EXPECT_EQ(MemoryManager::heap_usable_size(one), HeapMinUsable);
    delete one;
    EXPECT_EQ(tmp->stats().free, frees + 1);

    char* many = new char[20];
    EXPECT_EQ(MemoryManager::heap_usable_size(many), Example::Usable20);
    delete[] many;

    Wide* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    EXPECT_EQ(tmp->stats().alloc, allocs + 3);
    delete wide;
    Wide* wides = new Wide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wides) % 64, 0u);
    delete[] wides;
    EXPECT_EQ(tmp->stats().free, frees + 4);
}

TEST(GlobalOperators, SixteenByteAlignment) {
    std::vector<void*> blocks;
    for (size_t size = 0; size < 4000; size += 7)
        blocks.push_back(::operator new(size));
    for (void* block : blocks) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        ::operator delete(block);
    }
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ <= HeapAlignment);
}

TEST(GlobalOperators, SizedAndNothrowForms) {
    void* a = ::operator new(48);
    ::operator delete(a, size_t(48));
    void* b = ::operator new(48, std::align_val_t(128));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 128, 0u);
    ::operator delete(b, size_t(48), std::align_val_t(128));
    void* c = ::operator new(10, std::nothrow);
    EXPECT_NE(c, nullptr);
    ::operator delete(c, std::nothrow);
    EXPECT_EQ(::operator new(size_t(1) << 40, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](size_t(1) << 40, std::align_val_t(32), std::nothrow), nullptr);
    EXPECT_THROW(static_cast<void>(::operator new(size_t(1) << 40)), std::bad_alloc);
}

TEST(GlobalOperators, AllocatorObjectsLiveOnTheDefaultAllocator) {
    const i32 allocs = MemoryManager::tmp_allocator()->stats().alloc;
    HeapAllocator* a = new HeapAllocator("OnHeap");
    EXPECT_EQ(MemoryManager::tmp_allocator()->stats().alloc, allocs + 1);
    delete a;
}

// ---- the lock ----

TEST(MemoryLock, IsRecursive) {
    MemoryManager::lock();
    MemoryManager::lock();
    void* block = MemoryManager::alloc(10);
    MemoryManager::free(block);
    MemoryManager::unlock();
    MemoryManager::unlock();
}

TEST(MemoryLock, SerialisesThreads) {
    constexpr int Threads = 4;
    constexpr int Rounds = 20000;
    HeapAllocator shared("Shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&shared, t] {
            void* mine[16] = {};
            for (int i = 0; i < Rounds; ++i) {
                const int slot = (i * 7 + t) % 16;
                if (mine[slot]) {
                    shared.free(mine[slot]);
                    mine[slot] = nullptr;
                } else {
                    mine[slot] = shared.alloc(u32(16 + (i * 37 + t * 101) % 3000));
                    std::memset(mine[slot], t, 16);
                }
                delete new std::string(size_t(1 + i % 64), 'x');
            }
            for (void* block : mine)
                shared.free(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared.stats().live, 0);
    EXPECT_EQ(shared.stats().current, 0);
    EXPECT_EQ(shared.stats().alloc, shared.stats().free);
    test::global_free_bytes(); // the whole-space check
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build poisons everything of the engine heap but the usable bytes of blocks in use.
TEST(SanitizerDeathTest, SeesOverrunsAndUseAfterFreeOfHeapBlocks) {
    EXPECT_DEATH(
        {
            char* block = static_cast<char*>(MemoryManager::alloc(20));
            block[MemoryManager::heap_usable_size(block)] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            char* block = static_cast<char*>(MemoryManager::alloc(64));
            MemoryManager::free(block);
            block[0] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            char* block = static_cast<char*>(MemoryManager::std_allocator()->alloc(3000));
            block = static_cast<char*>(MemoryManager::std_allocator()->realloc(block, 100));
            block[200] = 1;
        },
        "use-after-poison");
}
#endif

} // namespace
