// Helpers of the memory-manager tests.
#pragma once

#include "Core/base/PlatformConstants.h"
#include "Core/mem/MemoryManager.h"

#include <cstring>

namespace test {

// Writes one word where the program may not (a block's footer, a header): the sanitizer build
// poisons those words, so the write goes around it.
#if defined(__SANITIZE_ADDRESS__)
__attribute__((no_sanitize_address, noinline))
#endif
inline void
poke_word(void* at, size_t value) {
    *static_cast<volatile size_t*>(at) = value;
}

#if defined(__SANITIZE_ADDRESS__)
__attribute__((no_sanitize_address, noinline))
#endif
inline size_t
peek_word(const void* at) {
    return *static_cast<const volatile size_t*>(at);
}

// A buffer for spaces and regions, aligned to the heap's alignment, freed with the object.
class AlignedBuffer {
public:
    explicit AlignedBuffer(u32 size) : _size(size) {
        _data = static_cast<char*>(MemoryManager::std_allocator()->alloc_aligned(size, 64));
    }
    ~AlignedBuffer() { MemoryManager::std_allocator()->free(_data); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    char* data() const { return _data; }
    u32 size() const { return _size; }

private:
    char* _data;
    u32 _size;
};

// Free bytes of the global space (after its full consistency check).
inline size_t global_free_bytes() {
    MemoryLock lock;
    return MemoryManager::heap_stats().fordblks;
}

} // namespace test
