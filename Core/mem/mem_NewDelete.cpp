// The global allocation operators, every form of them: the default allocator (TmpMem) through
// MemoryManager::alloc and MemoryManager::free. Blocks are 16-byte aligned; a larger alignment
// goes through TmpMem's aligned allocation, and every release is MemoryManager::free, since the
// heap finds a block's owner from the block itself.
//
// The throwing forms keep the language's promise of never returning null: on exhaustion they call
// the new handler while one is installed, then throw std::bad_alloc. The nothrow forms return null.
#include "Core/mem/MemoryManager.h"

#include <new>

namespace {

void* allocate(size_t size, size_t alignment) noexcept {
    if (size > 0xFFFFFFFFu || alignment > 0x80000000u)
        return nullptr;
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        return MemoryManager::alloc(u32(size));
    return MemoryManager::tmp_allocator()->alloc_aligned(u32(size), u32(alignment));
}

void* allocate_or_throw(size_t size, size_t alignment) {
    for (;;) {
        if (void* block = allocate(size, alignment))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

void* operator new(size_t size) {
    return allocate_or_throw(size, 0);
}
void* operator new[](size_t size) {
    return allocate_or_throw(size, 0);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return allocate_or_throw(size, size_t(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return allocate_or_throw(size, size_t(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, size_t(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, size_t(alignment));
}

void operator delete(void* block) noexcept {
    MemoryManager::free(block);
}
void operator delete[](void* block) noexcept {
    MemoryManager::free(block);
}
void operator delete(void* block, size_t) noexcept {
    MemoryManager::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    MemoryManager::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    MemoryManager::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    MemoryManager::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    MemoryManager::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    MemoryManager::free(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
    MemoryManager::free(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    MemoryManager::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    MemoryManager::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    MemoryManager::free(block);
}
