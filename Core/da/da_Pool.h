// DataPool: carves small blocks one after another out of large blocks taken from "RgnMem", never frees
// a single block and gives everything back at once. The storage of data trees and of the text reader:
// building a document is a run of small appends, and destroying it releases a handful of blocks.
//
// This is the region-allocator contract in the small form the configuration layer needs (first block
// size, grow size, reset); it goes through the Allocator interface only.
#pragma once

#include "Core/base/Types.h"

#include <cstring>

class Allocator;

class DataPool {
public:
    // No memory is taken before the first allocation. A grow size of 0 means the first block size.
    DataPool(u32 block_size, u32 grow_size);
    ~DataPool() { release(); }

    DataPool(const DataPool&) = delete;
    DataPool& operator=(const DataPool&) = delete;

    // size bytes, 8-byte aligned, or null when no memory could be had (logged by the allocator layer).
    // The first block holds block_size bytes, the next grow_size, and each later one twice its
    // predecessor up to 32 KiB; a request larger than that gets a block of its own size.
    void* alloc(u32 size) {
        const u32 need = (size + 7) & ~u32(7);
        if (size - 1 < 0xFFFFFF00u && u64(_end - _next) >= need) {
            u8* result = _next;
            _next += need;
            return result;
        }
        return alloc_block(size);
    }
    // A terminated copy of length characters of text (the text may hold fewer; it is copied up to
    // its terminator), or null for a null text or when no memory could be had.
    char* store(const char* text, u32 length);
    char* store(const char* text);
    // A terminated copy of exactly length characters, which hold no terminator; null when no memory
    // could be had.
    char* store_exact(const char* text, u32 length);
    // The same for fewer than 32 characters, when the 32 bytes from text may all be read: while the
    // current block has 32 bytes free, they are moved whole (those past the copy are free space).
    char* store_short(const char* text, u32 length) {
        if (u64(_end - _next) >= 32) {
            u8* copy = _next;
            u64 words[4];
            std::memcpy(words, text, 32);
            std::memcpy(copy, words, 32);
            copy[length] = 0;
            _next += (length + 8) & ~u32(7);
            return reinterpret_cast<char*>(copy);
        }
        return store_exact(text, length);
    }

    // Makes every block free for reuse and keeps it; earlier results become invalid.
    void reset();
    // Returns every block to the allocator; earlier results become invalid.
    void release();

private:
    // A block's used count is kept in the block once the pool has moved on from it; the current
    // block's free bytes are [_next, _end).
    struct Block {
        Block* next;
        u32 size;
        u32 used;
    };
    static constexpr u32 HeaderSize = (sizeof(void*) + 8 + 7) & ~u32(7);
    static u8* payload(Block* block) { return reinterpret_cast<u8*>(block) + HeaderSize; }
    void* alloc_block(u32 size);
    bool add_block(u32 need);

    Allocator* _source = nullptr;
    u32 _block_size;
    u32 _grow_size;
    Block* _first = nullptr;
    Block* _current = nullptr;
    u8* _next = nullptr;
    u8* _end = nullptr;
};
