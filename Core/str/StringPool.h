// Append-only storage for many small, long-lived texts, released all at once when the pool is
// destroyed or cleared. Texts are copied in, never de-duplicated and never freed one by one; every copy
// stays valid until the pool is cleared or destroyed. The region allocator behind it is created on first use, with the
// pool's block size as its first and grow size (its blocks come from "RgnMem").
#pragma once

#include "Core/base/Types.h"

class RegionAllocator;

class StringPool {
public:
    // Every pool of the engine uses 1024-byte blocks.
    static constexpr u32 DefaultBlockSize = 1024;

    explicit StringPool(u32 block_size = DefaultBlockSize) : _block_size(block_size) {}
    virtual ~StringPool();

    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // The pool's copy of the text (null counts as ""), or null with a logged error when no memory is
    // left; the pool stays usable.
    const char* add(const char* text);
    // Makes every copy invalid at once and gives the blocks back to RgnMem; the pool stays usable.
    void clear();

    u32 block_size() const { return _block_size; }

private:
    u32 _block_size;
    RegionAllocator* _region = nullptr;
};
