// SpareBlocks: a bounded shelf of blocks of one size that their owner's objects gave up, handed out again for the
// owner's next object of that size in place of a new allocation. The owner constructs its object anew in the block it
// takes, so a new object never sees what the gone one left there.
//
// The blocks on the shelf stay counted by the allocator they came from, as blocks in use, and are kept for the
// process (bounded by Capacity; a block past it is the caller's to free). Under AddressSanitizer a block on the shelf
// is unaddressable until it is handed out again. Not locked: a shelf serves the one thread its owner runs on.
#pragma once

#include "Core/base/Types.h"
#include "Core/mem/mem_Sanitizer.h"

template <u32 Capacity> class SpareBlocks {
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

private:
    u32 _block_size;
    u32 _count = 0;
    void* _blocks[Capacity] = {};
};
