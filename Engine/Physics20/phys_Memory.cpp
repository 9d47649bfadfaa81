#include "Engine/Physics20/phys_Memory.h"

#include "Core/mem/HeapAllocator.h"
#include "Core/mem/MemoryManager.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace {

// Blocks the library asks for without an alignment get the one its vectors need.
constexpr u32 DefaultAlignment = 16;

std::atomic<bool> s_installed{false};

void* phys_alloc_aligned(size_t size, int alignment) {
    if (size > UINT32_MAX || alignment < 0)
        return nullptr;
    const u32 align = u32(alignment) < DefaultAlignment ? DefaultAlignment : u32(alignment);
    return PhysMemory::allocator()->alloc_aligned(u32(size), align);
}

void* phys_alloc(size_t size) {
    return phys_alloc_aligned(size, int(DefaultAlignment));
}

void phys_free(void* block) {
    if (block)
        PhysMemory::allocator()->free(block);
}

// Installed before main runs, ahead of any library object a test or the program makes.
struct Installer {
    Installer() { PhysMemory::install(); }
} s_installer;

} // namespace

HeapAllocator* PhysMemory::allocator() {
    // Placed in static storage and never destroyed (see the header).
    alignas(HeapAllocator) static unsigned char storage[sizeof(HeapAllocator)];
    static HeapAllocator* instance = [] {
        MemoryManager::initialize();
        HeapAllocator* a = new (storage) HeapAllocator("PhysMem");
        MemoryManager::register_allocator(a);
        return a;
    }();
    return instance;
}

void PhysMemory::install() {
    static const bool done = [] {
        allocator();
        btAlignedAllocSetCustom(phys_alloc, phys_free);
        btAlignedAllocSetCustomAligned(phys_alloc_aligned, phys_free);
        s_installed.store(true);
        return true;
    }();
    (void)done;
}

bool PhysMemory::is_installed() {
    return s_installed.load();
}
