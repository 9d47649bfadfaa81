// SpareBlocks: a bounded shelf of blocks of one size that their owner's objects gave up, handed out again for the
// owner's next object of that size in place of a new allocation. The owner constructs its object anew in the block it
// takes, so a new object never sees what the gone one left there.
//
// The blocks on the shelf stay counted by the allocator they came from, as blocks in use, and are kept for the
// process (bounded by Capacity; a block past it is the caller's to free). Under AddressSanitizer a block on the shelf
// is unaddressable until it is handed out again. Not locked: a shelf serves the one thread its owner runs on.
#pragma once

#include "Core/base/Types.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_Sanitizer.h"

#include <cstddef>
#include <cstdint>

// Locked: the shelf is reached under the engine's allocator lock (for an owner whose objects come and go on more than
// one thread).
template <u32 Capacity, bool Locked = false> class SpareBlocks {
public:
    explicit constexpr SpareBlocks(u32 block_size) : _block_size(block_size) {}
    SpareBlocks(const SpareBlocks&) = delete;
    SpareBlocks& operator=(const SpareBlocks&) = delete;

    // The size of the blocks the shelf takes.
    u32 block_size() const { return _block_size; }
    // The block kept last, or null when the shelf is empty.
    void* take() {
        if (_count == 0)
            return nullptr;
        void* block = _blocks[--_count];
        TV_UNPOISON(block, _block_size);
        return block;
    }
    // Shelves the block (of block_size bytes at least); false when the shelf is full or the block is null.
    bool keep(void* block) {
        if (!block || _count >= Capacity)
            return false;
        TV_POISON(block, _block_size);
        _blocks[_count++] = block;
        return true;
    }
    u32 count() const { return _count; }

    // The owner's operator new and delete: a block of size bytes, a shelved one when the size is the shelf's, else
    // one of the engine heap (null past 4 GiB); and a block given up, shelved when it has the shelf's size and the
    // shelf has room, else given back to the heap.
    void* take_or_alloc(size_t size) {
        if (size > UINT32_MAX)
            return nullptr;
        void* block = nullptr;
        if (size == _block_size) {
            lock();
            block = take();
            unlock();
        }
        return block ? block : MemoryManager::alloc(u32(size));
    }
    void keep_or_free(void* block, size_t size) {
        if (!block)
            return;
        bool kept = false;
        if (size == _block_size) {
            lock();
            kept = keep(block);
            unlock();
        }
        if (!kept)
            MemoryManager::free(block);
    }

private:
    static void lock() {
        if constexpr (Locked)
            MemoryManager::lock();
    }
    static void unlock() {
        if constexpr (Locked)
            MemoryManager::unlock();
    }

    u32 _block_size;
    u32 _count = 0;
    void* _blocks[Capacity] = {};
};
