// The region allocator: carves blocks one after the other out of large blocks taken
// from RgnMem, never frees a single block and gives everything back at once on reset. Every carved
// block is preceded by a header laid out like a heap chunk header, so the heap's usable-size query
// answers for it. Its name is "" and its statistics stay 0.
#pragma once

#include "Core/mem/Allocator.h"

class RegionAllocator : public Allocator {
public:
    // A new object from MemoryManager::alloc; null when that fails. Delete it with delete.
    static RegionAllocator* create(u32 block_size, u32 grow_size);
    // grow_size 0 means the first block size.
    RegionAllocator(u32 block_size, u32 grow_size);
    ~RegionAllocator() override;

    // Returns every large block to RgnMem and every node to the default allocator.
    void reset() override;
    // The heap's usable size, read from the carve header.
    u32 block_size(const void* block) const override;

    u32 first_block_size() const { return _first_size; }
    u32 grow_block_size() const { return _grow_size; }
    // Large blocks obtained so far (nodes with a block).
    u32 block_count() const;

protected:
    void* do_alloc(u32 size, u32* out_size) override;
    // Alignments up to PlatformConstants::RegionGranule are plain carves; a larger one reserves
    // size + alignment bytes and writes a second header in front of the aligned address, so that
    // the usable-size query answers the bytes from there to the end of the reservation.
    void* do_alloc_aligned(u32 size, u32 alignment, u32* out_size) override;
    void do_shrink(void* block, u32 size, u32* out_size) override;
    void* do_expand(void* block, u32 size, u32* out_size) override;
    void* do_resize(void* block, u32 size, u32* out_size) override;
    void* do_realloc(void* block, u32 size, u32* out_size) override;
    void do_free(void*) override {}

private:
    struct Node {
        Allocator* source;
        u32 block_size;
        u32 left;
        char* block;
        char* cursor;
        Node* next;
    };

    Node* new_node(u32 bytes);

    Allocator* _source;
    u32 _first_size;
    u32 _grow_size;
    Node* _first = nullptr;
    Node* _current = nullptr;
};
