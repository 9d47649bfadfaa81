// The space allocator: manages a buffer that its creator supplies as a space of the
// engine heap and refuses requests that would not fit the buffer. The creator keeps the buffer and
// frees it after the allocator; the allocator object itself comes from MemoryManager::alloc.
//
// Invariant: current equals the capacity minus the space's free bytes; every operation adds or
// removes whole chunks (usable size plus PlatformConstants::HeapChunkOverhead).
#pragma once

#include "Core/mem/Allocator.h"
#include "Core/mem/mem_Heap.h"

class SpaceAlloc : public Allocator {
public:
    // A buffer of PlatformConstants::HeapMinSpaceCapacity bytes or less holds no space: the
    // allocator logs an error and every request gives null.
    SpaceAlloc(const char* name, void* buffer, u32 size, u32 alignment);
    // The emptiness check, then the end of the space.
    ~SpaceAlloc() override;

    // The emptiness check (a non-empty allocator is reported and reset anyway), then the space
    // ends; the allocator must not allocate afterwards.
    void reset() override;
    u32 block_size(const void* block) const override;

    // The space's free bytes (after the heap's full consistency check); 0 without a space.
    u32 free_bytes() const;

    u32 capacity() const { return _capacity; }
    void* buffer() const { return _buffer; }
    u32 alignment() const { return _alignment; }
    bool limit() const { return _limit; }
    void set_limit(bool limit) { _limit = limit; }
    heap::Space* space() const { return _space; }
    u32 total_free_space() const { return _total_free_space; }

protected:
    void* do_alloc(u32 size, u32* out_size) override;
    void* do_alloc_aligned(u32 size, u32 alignment, u32* out_size) override;
    void do_shrink(void* block, u32 size, u32* out_size) override;
    void* do_expand(void* block, u32 size, u32* out_size) override;
    void* do_resize(void* block, u32 size, u32* out_size) override;
    void* do_realloc(void* block, u32 size, u32* out_size) override;
    void do_free(void* block) override;

private:
    bool refused(u32 size) const;
    void check_empty();

    u32 _alignment;
    heap::Space* _space = nullptr;
    bool _limit = true;
    u32 _capacity;
    void* _buffer;
    u32 _total_free_space = 0;
};
