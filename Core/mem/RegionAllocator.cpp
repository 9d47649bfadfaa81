#include "Core/mem/RegionAllocator.h"

#include "Core/base/PlatformConstants.h"
#include "Core/mem/MemoryManager.h"

#include <cstring>
#include <new>

namespace {

using PlatformConstants::RegionGranule;
using PlatformConstants::RegionHeaderSize;

// Larger requests could not be carved without overflowing the u32 sizes.
constexpr u32 MaxCarve = 0xFFFFFFFFu - 2 * RegionHeaderSize - 2 * RegionGranule;

void write_header(char* block, size_t carve) {
    size_t* header = reinterpret_cast<size_t*>(block - RegionHeaderSize);
    header[0] = 0;
    header[1] = carve | 3;
}

} // namespace

RegionAllocator* RegionAllocator::create(u32 block_size, u32 grow_size) {
    void* memory = MemoryManager::alloc(sizeof(RegionAllocator));
    return memory ? new (memory) RegionAllocator(block_size, grow_size) : nullptr;
}

RegionAllocator::RegionAllocator(u32 block_size, u32 grow_size)
    : Allocator(""), _source(MemoryManager::rgn_allocator()), _first_size(block_size),
      _grow_size(grow_size ? grow_size : block_size) {}

RegionAllocator::~RegionAllocator() {
    reset();
}

void RegionAllocator::reset() {
    for (Node* node = _first; node;) {
        Node* next = node->next;
        if (node->block)
            node->source->free(node->block);
        MemoryManager::free(node);
        node = next;
    }
    _first = nullptr;
    _current = nullptr;
}

u32 RegionAllocator::block_size(const void* block) const {
    return MemoryManager::heap_usable_size(block);
}

u32 RegionAllocator::block_count() const {
    u32 count = 0;
    for (const Node* node = _first; node; node = node->next)
        count += node->block ? 1 : 0;
    return count;
}

RegionAllocator::Node* RegionAllocator::new_node(u32 bytes) {
    Node* node = static_cast<Node*>(MemoryManager::alloc(sizeof(Node)));
    if (!node)
        return nullptr;
    const u64 request = PlatformConstants::region_block_request(bytes);
    char* block = request <= 0xFFFFFFFFu ? static_cast<char*>(_source->alloc(u32(request))) : nullptr;
    node->source = _source;
    node->block_size = block ? u32(request) : 0;
    node->left = node->block_size;
    node->block = block;
    node->cursor = block;
    node->next = nullptr;
    return node;
}

void* RegionAllocator::do_alloc(u32 size, u32* out_size) {
    if (size > MaxCarve)
        return nullptr;
    if (!_first) {
        Node* node = new_node(_first_size > size ? _first_size : size);
        if (!node)
            return nullptr;
        _first = _current = node;
    }
    const u32 c = u32(PlatformConstants::region_round(size));
    const u32 d = c + RegionHeaderSize;
    if (d > _current->left) {
        if (_current->left > RegionHeaderSize)
            _source->shrink(_current->block, _current->block_size - _current->left);
        Node* node = new_node(_grow_size > size ? _grow_size : size);
        if (!node)
            return nullptr;
        _current->next = node;
        _current = node;
    }
    if (d > _current->left)
        return nullptr;
    char* result = _current->cursor + RegionHeaderSize;
    write_header(result, d);
    _current->left -= d;
    _current->cursor += d;
    if (out_size)
        *out_size = c;
    return result;
}

void* RegionAllocator::do_alloc_aligned(u32 size, u32 alignment, u32* out_size) {
    if (alignment <= RegionGranule)
        return do_alloc(size, out_size);
    if (size > MaxCarve - alignment)
        return nullptr;
    u32 reserved = 0;
    char* start = static_cast<char*>(do_alloc(size + alignment, &reserved));
    if (!start)
        return nullptr;
    const uintptr_t a = uintptr_t(alignment);
    const bool power_of_two = (a & (a - 1)) == 0;
    uintptr_t at = reinterpret_cast<uintptr_t>(start);
    at = power_of_two ? (at + a - 1) & ~(a - 1) : (at + a - 1) / a * a;
    char* aligned = reinterpret_cast<char*>(at);
    // Both addresses are granule aligned, so a moved address leaves room for its own header.
    if (aligned != start && aligned - start < ptrdiff_t(RegionHeaderSize))
        return nullptr;
    if (aligned != start)
        write_header(aligned, size_t(start + reserved - aligned) + RegionHeaderSize);
    if (out_size)
        *out_size = block_size(aligned);
    return aligned;
}

void RegionAllocator::do_shrink(void* block, u32 size, u32* out_size) {
    // A region block shrinks by staying as it is: the reallocation on itself returns the same block.
    if (block && size <= block_size(block)) {
        realloc(block, size, out_size);
        return;
    }
    if (out_size)
        *out_size = block_size(block);
}

void* RegionAllocator::do_expand(void* block, u32 size, u32* out_size) {
    if (!block) {
        if (out_size)
            *out_size = 0;
        return nullptr;
    }
    const u32 usable = block_size(block);
    if (out_size)
        *out_size = usable;
    return usable >= size ? block : nullptr;
}

void* RegionAllocator::do_resize(void* block, u32 size, u32* out_size) {
    return resize_in_place(block, size, out_size);
}

void* RegionAllocator::do_realloc(void* block, u32 size, u32* out_size) {
    const u32 usable = block_size(block);
    if (block && size <= usable)
        return block;
    void* result = alloc(size, out_size);
    if (result && block)
        std::memcpy(result, block, usable);
    return result;
}
