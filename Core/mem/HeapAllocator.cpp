#include "Core/mem/HeapAllocator.h"

#include "Core/base/PlatformConstants.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

HeapAllocator::HeapAllocator(const char* name) : Allocator(name) {}

u32 HeapAllocator::block_size(const void* block) const {
    return MemoryManager::heap_usable_size(block);
}

int HeapAllocator::class_of(u32 usable) {
    if (usable < 512)
        return int(usable / 8);
    if (usable < 65536)
        return int(SmallClasses + usable / 1024);
    return -1;
}

u32 HeapAllocator::class_label(u32 index) {
    return index < SmallClasses ? 8 * index + 8 : 1024 * (index - SmallClasses) + 1024;
}

// Counts a new block: current and peak by usable size, its size class, live and alloc.
void HeapAllocator::counted(void* block, u32 usable, u32 requested, u32* out_size) {
    (void)block;
    if (out_size)
        *out_size = usable;
    add_to(_stats.current, usable);
    update_peak();
    const int c = class_of(usable);
    if (c >= 0) {
        ++_classes[c].count;
        _classes[c].wasted += usable - requested;
    }
    add_to(_stats.live, 1);
    add_to(_stats.alloc, 1);
}

void* HeapAllocator::take_block(u32 alignment, u32 size) {
    return alignment <= PlatformConstants::HeapAlignment ? MemoryManager::heap_alloc(size)
                                                         : MemoryManager::heap_memalign(alignment, size);
}

void* HeapAllocator::do_alloc(u32 size, u32* out_size) {
    void* block = take_block(0, size);
    if (!block)
        return nullptr;
    counted(block, MemoryManager::heap_usable_size(block), size, out_size);
    return block;
}

void* HeapAllocator::do_alloc_aligned(u32 size, u32 alignment, u32* out_size) {
    void* block = take_block(alignment, size);
    if (!block)
        return nullptr;
    counted(block, MemoryManager::heap_usable_size(block), size, out_size);
    return block;
}

void HeapAllocator::do_free(void* block) {
    if (!block)
        return;
    add_to(_stats.current, -i64(MemoryManager::heap_usable_size(block)));
    add_to(_stats.live, -1);
    add_to(_stats.free, 1);
    MemoryManager::heap_free(block);
}

void HeapAllocator::do_shrink(void* block, u32 size, u32* out_size) {
    const u32 old_usable = MemoryManager::heap_usable_size(block);
    // In place only: a shrink never moves the block, whatever size asks for.
    if (block)
        MemoryManager::heap_realloc_in_place(block, size);
    const u32 new_usable = MemoryManager::heap_usable_size(block);
    if (out_size)
        *out_size = new_usable;
    add_to(_stats.current, i64(new_usable) - i64(old_usable));
    update_peak();
    add_to(_stats.shrink, 1);
}

void* HeapAllocator::do_expand(void* block, u32 size, u32* out_size) {
    add_to(_stats.expand, 1);
    if (!block) {
        if (out_size)
            *out_size = 0;
        return nullptr;
    }
    const u32 usable = MemoryManager::heap_usable_size(block);
    if (out_size)
        *out_size = usable;
    return usable >= size ? block : nullptr;
}

void* HeapAllocator::do_resize(void* block, u32 size, u32* out_size) {
    add_to(_stats.resize, 1);
    return resize_in_place(block, size, out_size);
}

void* HeapAllocator::do_realloc(void* block, u32 size, u32* out_size) {
    add_to(_stats.realloc, 1);
    const u32 old_usable = MemoryManager::heap_usable_size(block);
    void* result = block ? MemoryManager::heap_realloc(block, size) : take_block(0, size);
    // A failed reallocation leaves the block, and so every other counter, as it was.
    if (!result)
        return nullptr;
    const u32 new_usable = MemoryManager::heap_usable_size(result);
    if (out_size)
        *out_size = new_usable;
    add_to(_stats.current, i64(new_usable) - i64(old_usable));
    update_peak();
    if (!block) {
        // A reallocation of null is an allocation: one more live block, counted in its class.
        const int c = class_of(new_usable);
        if (c >= 0) {
            ++_classes[c].count;
            _classes[c].wasted += new_usable - size;
        }
        add_to(_stats.live, 1);
    }
    // Size 0 keeps a block of the smallest size, which stays live until it is freed.
    return result;
}

void HeapAllocator::dump(u32 size, char* buffer) {
    if (!buffer || size == 0)
        return;
    u32 used = 0;
    // Each piece goes into what is left of the buffer; a piece that is cut ends the text.
    auto put = [&](int written) {
        if (written < 0 || u32(written) >= size - used)
            used = size;
        else
            used += u32(written);
        return used < size;
    };
    const char* line = "------------------------------\n";
    if (!put(StringUtil::format(buffer + used, size - used, "\n%s\n------------------------------\n", name())))
        return;
    if (!put(StringUtil::format(buffer + used, size - used, "%-8s %-10s %-10s\n", "block-sz", "alloc.cnt", "wasted")))
        return;
    if (!put(StringUtil::format(buffer + used, size - used, "%s", line)))
        return;
    u32 wasted_total = 0;
    u32 bytes_total = 0;
    for (u32 i = 0; i < ClassCount; ++i) {
        const SizeClass& c = _classes[i];
        wasted_total += c.wasted;
        bytes_total += c.count * class_label(i);
        if (c.count == 0)
            continue;
        if (!put(StringUtil::format(buffer + used, size - used, "%-8u %-10u %-10u\n", class_label(i), c.count,
                                    c.wasted)))
            return;
    }
    if (!put(StringUtil::format(buffer + used, size - used, "%s", line)))
        return;
    const float percent = bytes_total ? 100.0f * float(wasted_total) / float(bytes_total) : 0.0f;
    put(StringUtil::format(buffer + used, size - used, "wasted total = %2.1f%% (%u bytes)\n", double(percent),
                           wasted_total));
}
