// Fixed-block pools for the bug reporter's small objects: a few blocks of one size, handed out and
// taken back in constant time without touching the general allocator.
#pragma once

#include "Core/base/Types.h"
#include "Core/mt/mt_SpinLockWin32.h"

class FixedBlockStaticHolder {
public:
    static constexpr u32 DefaultBlockCount = 10;

    // Blocks are linked into the free chain lazily, one per allocation. Allocation and release take no
    // lock: the pool's users serialise them.
    class Pool {
    public:
        // Takes block count x block size bytes from the engine heap; false when there is none.
        bool init(u32 block_size, u32 block_count);
        // A block, or null when every block is handed out.
        void* allocate();
        // Takes a block of this pool back; anything else is refused with an assertion.
        void release(void* block);
        // Returns the memory; the pool is empty afterwards.
        void destroy();

        u32 block_count() const { return _block_count; }
        u32 free_count() const { return _free_count; }

    private:
        u32 _block_count = 0;
        u32 _block_size = 0;
        u32 _free_count = 0;
        u32 _initialised_count = 0;
        u8* _memory = nullptr;
        u8* _next_free = nullptr;
    };

    // file and line name the assertion of a release without a pool.
    FixedBlockStaticHolder(u32 block_size, const char* file, int line)
        : _block_size(block_size), _file(file), _line(line) {}
    ~FixedBlockStaticHolder();
    FixedBlockStaticHolder(const FixedBlockStaticHolder&) = delete;
    FixedBlockStaticHolder& operator=(const FixedBlockStaticHolder&) = delete;

    // The pool, created with DefaultBlockCount blocks on first use; null when no memory could be had.
    Pool* pool();
    // A block of the pool, or null.
    void* allocate();
    // Gives a block back to the pool ("FixedBlockStaticHolder::_Pool" when there is none).
    void release(void* block);

private:
    Pool _storage;
    std::atomic<Pool*> _pool{nullptr};
    SpinLockWin32 _lock;
    u32 _block_size;
    const char* _file;
    int _line;
};
