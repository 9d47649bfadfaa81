// BitArray: a growable array of bits on an Allocator, stored as 32-bit words; bit i is bit
// (i mod 32) of word i / 32.
//
// Unlike std::vector<bool> it counts its capacity in bits of whole allocated bytes, never
// shrinks, and treats an index out of range as an assertion failure ("i < _used") after which
// set and clear do nothing and test answers false. Memory newly obtained from the allocator reads
// as zero bits; bits that come back into use after a smaller resize keep their old values.
#pragma once

#include "Core/ct/ContainerSupport.h"
#include "Core/mem/MemoryManager.h"

class BitArray {
public:
    explicit BitArray(Allocator* allocator = MemoryManager::default_allocator());
    ~BitArray();
    BitArray(const BitArray&) = delete;
    BitArray& operator=(const BitArray&) = delete;

    u32 count() const { return _used; }
    u32 capacity() const { return _total; }
    const u32* data() const { return _data; }

    // Sets the number of bits. Beyond the capacity the storage is reallocated to ((n + 31) >> 3)
    // bytes rounded down to whole words; false, with the array unchanged, when that fails.
    bool resize(u32 n);
    // Exchanges the bits, the storage and the allocators of the two arrays.
    void swap(BitArray& other);

    void set(u32 i);
    void clear(u32 i);
    bool test(u32 i) const;

private:
    u32 _total = 0; // capacity in bits: allocated bytes x 8
    u32 _used = 0;
    u32* _data = nullptr;
    Allocator* _alloc;
};
