// The named allocators' kind: blocks from the engine heap's global space, counted by
// usable size, with a table of size classes that only grows.
#pragma once

#include "Core/mem/Allocator.h"

class HeapAllocator : public Allocator {
public:
    struct SizeClass {
        u32 count = 0;
        u32 wasted = 0; // usable minus requested bytes, summed
    };
    static constexpr u32 SmallClasses = 64; // usable sizes below 512, 8 bytes apart
    static constexpr u32 LargeClasses = 64; // usable sizes from 512 below 65536, 1024 bytes apart
    static constexpr u32 ClassCount = SmallClasses + LargeClasses;

    explicit HeapAllocator(const char* name);

    void reset() override {}
    u32 block_size(const void* block) const override;
    // The size-class table: a header, a row for every class with a count, and the wasted total.
    void dump(u32 size, char* buffer) override;
    // The slot after do_free; always 0.
    virtual u32 reserved_slot() { return 0; }

    // Class index of a usable size: u / 8 below 512, 64 + u / 1024 below 65536, else -1.
    static int class_of(u32 usable);
    // The label a class is printed with: 8 x i + 8 (small) or 1024 x j + 1024 (large).
    static u32 class_label(u32 index);
    const SizeClass& size_class(u32 index) const { return _classes[index < ClassCount ? index : 0]; }

protected:
    void* do_alloc(u32 size, u32* out_size) override;
    void* do_alloc_aligned(u32 size, u32 alignment, u32* out_size) override;
    void do_shrink(void* block, u32 size, u32* out_size) override;
    void* do_expand(void* block, u32 size, u32* out_size) override;
    void* do_resize(void* block, u32 size, u32* out_size) override;
    void* do_realloc(void* block, u32 size, u32* out_size) override;
    void do_free(void* block) override;
    // Where new blocks come from: size bytes aligned to alignment (at most the heap's alignment gives a plain block)
    // from the global space. An allocator with a space of its own takes them there; every other operation goes to
    // the block's own space, which its footer names.
    virtual void* take_block(u32 alignment, u32 size);

private:
    void counted(void* block, u32 usable, u32 requested, u32* out_size);

    SizeClass _classes[ClassCount];
};
