#include "Engine/Physics20/phys_Memory.h"

#include "Core/base/Log.h"
#include "Core/base/PlatformConstants.h"
#include "Core/mem/HeapAllocator.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_Heap.h"
#include "Core/mem/mem_Sanitizer.h"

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
    // While a world is up, the blocks of the kinds the world names (keep_blocks_of: the library's and the engine's
    // objects that come and go with the actors, the broadphase's handles and tree nodes made whenever an object
    // enters or leaves the world) are kept on short lists by their usable size when the library or the engine frees
    // them, and handed out again for the next request of a kind of that usable size, so that an object made or
    // entering the world after another has gone takes nothing from the heap. A kept block counts as given back (live
    // and current) until it is handed out again, and is unaddressable under AddressSanitizer meanwhile; off gives
    // every kept block back to the space.
    void* take_kept(size_t size) {
        if (!_keeping.load(std::memory_order_relaxed))
            return nullptr;
        MemoryManager::lock();
        const int k = kind_of(size);
        Kept* list = k >= 0 && _kinds[k].usable ? list_of(_kinds[k].usable, false) : nullptr;
        void* block = list && list->count ? list->blocks[--list->count] : nullptr;
        if (block) {
            TV_UNPOISON(block, list->usable);
            add_to(_stats.live, 1);
            add_to(_stats.current, list->usable);
            update_peak();
        }
        MemoryManager::unlock();
        return block;
    }
    // A new block of the request size: the first of a kind tells its usable size.
    void made(size_t size, void* block) {
        if (!block || !_keeping.load(std::memory_order_relaxed))
            return;
        MemoryManager::lock();
        const int k = kind_of(size);
        if (k >= 0 && _kinds[k].usable == 0) {
            _kinds[k].usable = MemoryManager::heap_usable_size(block);
            list_of(_kinds[k].usable, true);
        }
        MemoryManager::unlock();
    }
    bool keep(void* block) {
        if (!_keeping.load(std::memory_order_relaxed))
            return false;
        MemoryManager::lock();
        const u32 usable = MemoryManager::heap_usable_size(block);
        Kept* list = list_of(usable, false);
        const bool kept = list && list->count < KeptCapacity;
        if (kept) {
            list->blocks[list->count++] = block;
            add_to(_stats.live, -1);
            add_to(_stats.current, -i64(usable));
            TV_POISON(block, usable);
        }
        MemoryManager::unlock();
        return kept;
    }
    void set_keeping(bool on) {
        MemoryManager::lock();
        _keeping.store(on);
        if (!on) {
            for (Kept& list : _kept) {
                // Counted as in use again for the free that gives it back.
                while (list.count) {
                    void* block = list.blocks[--list.count];
                    TV_UNPOISON(block, list.usable);
                    add_to(_stats.live, 1);
                    add_to(_stats.current, list.usable);
                    free(block);
                }
                list.usable = 0;
            }
            for (u32 k = 0; k < _kind_count; ++k)
                _kinds[k].usable = 0;
        }
        MemoryManager::unlock();
    }
    bool add_kind(size_t size) {
        MemoryManager::lock();
        bool added = kind_of(size) >= 0;
        if (!added && _kind_count < MaxKinds) {
            _kinds[_kind_count++] = Kind{size, 0};
            added = true;
        }
        MemoryManager::unlock();
        return added;
    }

private:
    static constexpr u32 KeptCapacity = 512;
    static constexpr u32 MaxKinds = 16;
    // A request size whose blocks are kept, and the usable size its blocks have (0 until the first is made).
    struct Kind {
        size_t size = 0;
        u32 usable = 0;
    };
    // The kept blocks of one usable size (0: an unused list); kinds of the same usable size share it.
    struct Kept {
        u32 usable = 0;
        u32 count = 0;
        void* blocks[KeptCapacity];
    };
    int kind_of(size_t size) const {
        for (u32 k = 0; k < _kind_count; ++k)
            if (_kinds[k].size == size)
                return int(k);
        return -1;
    }
    // The list of the usable size; with make, an unused list takes it when none has it.
    Kept* list_of(u32 usable, bool make) {
        Kept* unused = nullptr;
        for (Kept& list : _kept) {
            if (list.usable == usable)
                return &list;
            if (!unused && list.usable == 0)
                unused = &list;
        }
        if (!make || !unused)
            return nullptr;
        unused->usable = usable;
        return unused;
    }
    std::atomic<bool> _keeping{false};
    Kind _kinds[MaxKinds];
    u32 _kind_count = 0;
    Kept _kept[MaxKinds];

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

void PhysMemory::keep_released_blocks(bool on) {
    phys_heap()->set_keeping(on);
}

void PhysMemory::keep_blocks_of(size_t size) {
    if (!phys_heap()->add_kind(size))
        Log::error("PhysMem", "no room to keep the blocks of %zu bytes, they are freed\n", size);
}

void* PhysMemory::allocate(size_t size) {
    return phys_alloc(size);
}

void PhysMemory::release(void* block) {
    phys_free(block);
}
