#include "Core/da/da_Pool.h"

#include "Core/mem/MemoryManager.h"

#include <cstring>

namespace {
constexpr u32 MaxBlock = 32 * 1024;

u32 round8(u32 n) {
    return (n + 7) & ~u32(7);
}
} // namespace

DataPool::DataPool(u32 block_size, u32 grow_size)
    : _block_size(block_size ? block_size : 8), _grow_size(grow_size ? grow_size : _block_size) {}

bool DataPool::add_block(u32 need) {
    if (!_source)
        _source = MemoryManager::rgn_allocator();
    // Blocks after the first double up to MaxBlock, so a large document takes few blocks.
    u32 base = _block_size;
    if (_current) {
        base = _current->size < _grow_size ? _grow_size : _current->size * 2;
        if (base > MaxBlock)
            base = _grow_size > MaxBlock ? _grow_size : MaxBlock;
    }
    const u64 payload = need > base ? need : base;
    if (payload + HeaderSize > 0xFFFFFFF0ull)
        return false;
    void* memory = _source->alloc(u32(payload) + HeaderSize);
    if (!memory)
        return false;
    Block* block = static_cast<Block*>(memory);
    block->size = u32(payload);
    block->used = 0;
    if (_current) {
        block->next = _current->next;
        _current->next = block;
    } else {
        block->next = _first;
        _first = block;
    }
    _current = block;
    return true;
}

// The allocation that needs another block (or is out of range); alloc() serves the rest inline.
void* DataPool::alloc_block(u32 size) {
    if (size > 0xFFFFFF00u)
        return nullptr;
    const u32 need = round8(size ? size : 1);
    if (_current)
        _current->used = u32(_next - payload(_current));
    if (!_current || _current->size - _current->used < need) {
        // Blocks kept from before the last reset come first.
        Block* next = _current ? _current->next : _first;
        while (next && next->size < need)
            next = next->next;
        if (next) {
            next->used = 0;
            _current = next;
        } else if (!add_block(need)) {
            return nullptr;
        }
    }
    u8* result = payload(_current) + _current->used;
    _current->used += need;
    _next = result + need;
    _end = payload(_current) + _current->size;
    return result;
}

char* DataPool::store(const char* text, u32 length) {
    if (!text)
        return nullptr;
    char* copy = static_cast<char*>(alloc(length + 1));
    if (!copy)
        return nullptr;
    const void* end = std::memchr(text, 0, length);
    const u32 n = end ? u32(static_cast<const char*>(end) - text) : length;
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

char* DataPool::store_exact(const char* text, u32 length) {
    char* copy = static_cast<char*>(alloc(length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* DataPool::store(const char* text) {
    return text ? store(text, u32(std::strlen(text))) : nullptr;
}

void DataPool::reset() {
    for (Block* block = _first; block; block = block->next)
        block->used = 0;
    _current = nullptr;
    _next = _end = nullptr;
}

void DataPool::release() {
    for (Block* block = _first; block;) {
        Block* next = block->next;
        _source->free(block);
        block = next;
    }
    _first = _current = nullptr;
    _next = _end = nullptr;
}
