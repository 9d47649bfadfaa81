// The C runtime heap as an allocator, for diagnostic work that must not disturb the
// engine heap. It keeps no statistics: its counters stay 0.
#pragma once

#include "Core/mem/Allocator.h"

class CrtAllocator : public Allocator {
public:
    explicit CrtAllocator(const char* name);

    void reset() override {}
    // The runtime's size of the block, 0 for null.
    u32 block_size(const void* block) const override;
    // The slot after do_free; always 0.
    virtual u32 reserved_slot() { return 0; }

protected:
    void* do_alloc(u32 size, u32* out_size) override;
    void* do_alloc_aligned(u32 size, u32 alignment, u32* out_size) override;
    void do_shrink(void* block, u32 size, u32* out_size) override;
    void* do_expand(void* block, u32 size, u32* out_size) override;
    void* do_resize(void* block, u32 size, u32* out_size) override;
    void* do_realloc(void* block, u32 size, u32* out_size) override;
    void do_free(void* block) override;
};
