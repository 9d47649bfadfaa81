#include "Core/ct/BitArray.h"

#include <utility>

BitArray::BitArray(Allocator* allocator) : _alloc(allocator) {
    if (!ASSERT(_alloc))
        _alloc = MemoryManager::default_allocator();
}

BitArray::~BitArray() {
    if (_data)
        _alloc->free(_data);
}

void BitArray::swap(BitArray& other) {
    std::swap(_total, other._total);
    std::swap(_used, other._used);
    std::swap(_data, other._data);
    std::swap(_alloc, other._alloc);
}

bool BitArray::resize(u32 n) {
    if (n <= _total) {
        _used = n;
        return true;
    }
    const u32 bytes = u32(((u64(n) + 31) >> 3) & ~u64(3));
    u32 out = 0;
    void* block = _alloc->realloc(_data, bytes, &out);
    if (!block) {
        containers::report_alloc_failure("BitArray", bytes);
        return false;
    }
    const u32 old_bytes = _total / 8;
    _data = static_cast<u32*>(block);
    const u64 bits = u64(out) * 8;
    _total = bits > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(bits);
    _used = n;
    // The allocator promises at least the bytes asked for; trust the request if it reports less.
    if (!ASSERT(_total >= _used)) {
        out = bytes;
        _total = u32(u64(bytes) * 8 > 0xFFFFFFFFull ? 0xFFFFFFFFu : bytes * 8);
    }
    if (out > old_bytes)
        std::memset(reinterpret_cast<u8*>(_data) + old_bytes, 0, out - old_bytes);
    return true;
}

void BitArray::set(u32 i) {
    if (ASSERT(i < _used))
        _data[i >> 5] |= 1u << (i & 31);
}

void BitArray::clear(u32 i) {
    if (ASSERT(i < _used))
        _data[i >> 5] &= ~(1u << (i & 31));
}

bool BitArray::test(u32 i) const {
    if (!ASSERT(i < _used))
        return false;
    return (_data[i >> 5] >> (i & 31)) & 1u;
}
