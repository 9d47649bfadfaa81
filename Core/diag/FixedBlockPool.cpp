#include "Core/diag/FixedBlockPool.h"

#include "Core/base/Debug.h"
#include "Core/mem/MemoryManager.h"

#include <cstring>

bool FixedBlockStaticHolder::Pool::init(u32 block_size, u32 block_count) {
    destroy();
    // Every block holds at least the index of the next free block, at a 16-byte alignment.
    const u64 size = (u64(block_size < 4 ? 4 : block_size) + 15) & ~u64(15);
    if (block_count == 0 || size * block_count > 0xFFFFFFFFu)
        return false;
    _memory = static_cast<u8*>(MemoryManager::heap_alloc(u32(size * block_count)));
    if (!_memory)
        return false;
    _block_size = u32(size);
    _block_count = block_count;
    _free_count = block_count;
    _initialised_count = 0;
    _next_free = _memory;
    return true;
}

void* FixedBlockStaticHolder::Pool::allocate() {
    if (_initialised_count < _block_count) {
        const u32 next = _initialised_count + 1;
        std::memcpy(_memory + u64(_initialised_count) * _block_size, &next, 4);
        ++_initialised_count;
    }
    if (_free_count == 0 || !_next_free)
        return nullptr;
    u8* block = _next_free;
    u32 next = 0;
    std::memcpy(&next, block, 4);
    --_free_count;
    _next_free = _free_count && next < _block_count ? _memory + u64(next) * _block_size : nullptr;
    return block;
}

void FixedBlockStaticHolder::Pool::release(void* block) {
    u8* b = static_cast<u8*>(block);
    if (!ASSERT_MSG(_memory && b >= _memory && b < _memory + u64(_block_count) * _block_size &&
                        (b - _memory) % _block_size == 0 && _free_count < _block_count,
                    "not a handed-out block of this pool"))
        return;
    const u32 next = _next_free ? u32((_next_free - _memory) / _block_size) : _block_count;
    std::memcpy(b, &next, 4);
    ++_free_count;
    _next_free = b;
}

void FixedBlockStaticHolder::Pool::destroy() {
    if (_memory)
        MemoryManager::heap_free(_memory);
    *this = Pool();
}

FixedBlockStaticHolder::~FixedBlockStaticHolder() {
    if (Pool* p = _pool.exchange(nullptr))
        p->destroy();
}

FixedBlockStaticHolder::Pool* FixedBlockStaticHolder::pool() {
    if (Pool* p = _pool.load(std::memory_order_acquire))
        return p;
    _lock.lock();
    Pool* p = _pool.load(std::memory_order_acquire);
    if (!p && _storage.init(_block_size, DefaultBlockCount)) {
        p = &_storage;
        _pool.store(p, std::memory_order_release);
    }
    _lock.unlock();
    return p;
}

void* FixedBlockStaticHolder::allocate() {
    Pool* p = pool();
    return p ? p->allocate() : nullptr;
}

void FixedBlockStaticHolder::release(void* block) {
    if (!block)
        return;
    Pool* p = _pool.load(std::memory_order_acquire);
    if (!p) {
        Debug::check(false, "FixedBlockStaticHolder::_Pool", "", _file, _line, false);
        return;
    }
    p->release(block);
}
