#include "Engine/Physics20/phys_Memory.h"

#include "Core/base/PlatformConstants.h"
#include "Core/mem/HeapAllocator.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_Heap.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Blocks the library asks for without an alignment get the one its vectors need.
constexpr u32 DefaultAlignment = 16;

std::atomic<bool> s_installed{false};

// The library's blocks in a space of their own, grown by regions taken from the global space: a body's blocks lie
// beside the other bodies' whatever the program allocates between two bodies, so that the library's walks over
// every body each frame read a dense range of memory. The space keeps what it was given and reuses it; it is never
// destroyed (see the header). Every operation but a new block goes to the block's own space, as its footer names it.
class PhysHeap final : public HeapAllocator {
public:
    PhysHeap() : HeapAllocator("PhysMem") {}

protected:
    // The caller (the allocator's wrappers) holds the memory lock.
    void* take_block(u32 alignment, u32 size) override {
        if (void* block = from_space(alignment, size))
            return block;
        return grow(alignment, size) ? from_space(alignment, size) : nullptr;
    }

    // A block that must move takes its new place in the space as well.
    void* do_realloc(void* block, u32 size, u32* out_size) override {
        const u32 old_usable = MemoryManager::heap_usable_size(block);
        if (!block || size <= old_usable)
            return HeapAllocator::do_realloc(block, size, out_size);
        add_to(_stats.realloc, 1);
        void* moved = MemoryManager::heap_realloc_in_place(block, size);
        if (!moved) {
            moved = take_block(0, size);
            if (!moved)
                return nullptr;
            std::memcpy(moved, block, old_usable);
            MemoryManager::heap_free(block);
        }
        const u32 new_usable = MemoryManager::heap_usable_size(moved);
        if (out_size)
            *out_size = new_usable;
        add_to(_stats.current, i64(new_usable) - i64(old_usable));
        update_peak();
        return moved;
    }

public:
    // While a world is up, the blocks of the broadphase's handles and tree nodes, which the library makes and frees
    // whenever an object enters or leaves the world, are kept on two short lists by their usable size and handed out
    // again for the next request of their kind, so that an object entering the world again takes nothing from the
    // heap. A kept block counts as given back (live and current) until it is handed out again; off gives every kept
    // block back to the space.
    void* take_kept(size_t size) {
        const int k = kind_of(size);
        if (k < 0 || !_keeping.load(std::memory_order_relaxed))
            return nullptr;
        MemoryManager::lock();
        Kept& list = _kept[k];
        void* block = list.count ? list.blocks[--list.count] : nullptr;
        if (block) {
            add_to(_stats.live, 1);
            add_to(_stats.current, list.usable);
            update_peak();
        }
        MemoryManager::unlock();
        return block;
    }
    void made(size_t size, void* block) {
        const int k = kind_of(size);
        if (k < 0 || !block || !_keeping.load(std::memory_order_relaxed))
            return;
        MemoryManager::lock();
        if (_kept[k].usable == 0)
            _kept[k].usable = MemoryManager::heap_usable_size(block);
        MemoryManager::unlock();
    }
    bool keep(void* block) {
        if (!_keeping.load(std::memory_order_relaxed))
            return false;
        MemoryManager::lock();
        const u32 usable = MemoryManager::heap_usable_size(block);
        bool kept = false;
        for (Kept& list : _kept)
            if (!kept && list.usable == usable && list.count < KeptCapacity) {
                list.blocks[list.count++] = block;
                add_to(_stats.live, -1);
                add_to(_stats.current, -i64(usable));
                kept = true;
            }
        MemoryManager::unlock();
        return kept;
    }
    void set_keeping(bool on) {
        MemoryManager::lock();
        _keeping.store(on);
        if (!on)
            for (Kept& list : _kept) {
                // Counted as in use again for the free that gives it back.
                while (list.count) {
                    add_to(_stats.live, 1);
                    add_to(_stats.current, list.usable);
                    free(list.blocks[--list.count]);
                }
                list.usable = 0;
            }
        MemoryManager::unlock();
    }

private:
    static constexpr u32 KeptCapacity = 512;
    struct Kept {
        u32 usable = 0;
        u32 count = 0;
        void* blocks[KeptCapacity];
    };
    static int kind_of(size_t size) { return size == sizeof(btDbvtProxy) ? 0 : size == sizeof(btDbvtNode) ? 1 : -1; }
    std::atomic<bool> _keeping{false};
    Kept _kept[2];

    // The regions the space grows by; a larger request gets a region that holds it.
    static constexpr u32 RegionBytes = 1u << 20;
    static constexpr u32 RegionAlignment = 4096;
    // Room for the space's control chunk and a segment's tail beside the block.
    static constexpr u32 RegionSlack = 4096;

    void* from_space(u32 alignment, u32 size) {
        return _space ? MemoryManager::space_memalign(_space, alignment, size) : nullptr;
    }

    bool grow(u32 alignment, u32 size) {
        const u64 wanted = u64(size) + alignment + RegionSlack;
        if (wanted >= PlatformConstants::HeapMaxRequest)
            return false;
        const u32 bytes =
            wanted > RegionBytes ? u32((wanted + RegionAlignment - 1) & ~u64(RegionAlignment - 1)) : RegionBytes;
        void* region = MemoryManager::heap_memalign(RegionAlignment, bytes);
        if (!region)
            return false;
        if (!_space) {
            _space = heap::create_space(region, bytes, true);
            if (_space)
                return true;
        } else if (heap::extend_space(_space, region, bytes)) {
            return true;
        }
        MemoryManager::heap_free(region);
        return false;
    }

    heap::Space* _space = nullptr;
};

PhysHeap* phys_heap() {
    return static_cast<PhysHeap*>(PhysMemory::allocator());
}

void* phys_alloc_aligned(size_t size, int alignment) {
    if (size > UINT32_MAX || alignment < 0)
        return nullptr;
    const u32 align = u32(alignment) < DefaultAlignment ? DefaultAlignment : u32(alignment);
    if (align == DefaultAlignment)
        if (void* block = phys_heap()->take_kept(size))
            return block;
    void* block = phys_heap()->alloc_aligned(u32(size), align);
    if (align == DefaultAlignment)
        phys_heap()->made(size, block);
    return block;
}

void* phys_alloc(size_t size) {
    return phys_alloc_aligned(size, int(DefaultAlignment));
}

void phys_free(void* block) {
    if (block && !phys_heap()->keep(block))
        phys_heap()->free(block);
}

// Installed before main runs, ahead of any library object a test or the program makes.
struct Installer {
    Installer() { PhysMemory::install(); }
} s_installer;

} // namespace

HeapAllocator* PhysMemory::allocator() {
    // Placed in static storage and never destroyed (see the header).
    alignas(PhysHeap) static unsigned char storage[sizeof(PhysHeap)];
    static HeapAllocator* instance = [] {
        MemoryManager::initialize();
        HeapAllocator* a = new (storage) PhysHeap();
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

void PhysMemory::keep_broadphase_blocks(bool on) {
    phys_heap()->set_keeping(on);
}
