#include "Core/mem/mem_Tracking.h"

#include "Core/base/Debug.h"
#include "Core/mem/MemoryManager.h"

#include <cstring>

namespace memtrack {

bool g_enabled = false;

namespace {

// A capture can reach code that allocates; such allocations are not recorded.
thread_local bool t_inside = false;

Entry* lookup(Table* t, uintptr_t key) {
    u32 slot = u32(key & (TableEntries - 1));
    for (u32 distance = 0; distance <= t->max_probe; ++distance) {
        if (t->entries[slot].key == key)
            return &t->entries[slot];
        slot = (slot + 1) & (TableEntries - 1);
    }
    return nullptr;
}

Entry* insert(Table* t, uintptr_t key) {
    const u32 home = u32(key & (TableEntries - 1));
    for (u32 distance = 0; distance < TableEntries; ++distance) {
        Entry& e = t->entries[(home + distance) & (TableEntries - 1)];
        if (e.key != 0)
            continue;
        e.key = key;
        if (distance > t->max_probe)
            t->max_probe = distance;
        return &e;
    }
    return nullptr;
}

} // namespace

void set_enabled(bool on) {
    g_enabled = on;
}

__attribute__((noinline)) void on_alloc(void*& table, const void* block, u32 size) {
    if (!g_enabled || !block || t_inside)
        return;
    t_inside = true;
    if (!table) {
        table = MemoryManager::heap_alloc(u32(sizeof(Table)));
        if (table)
            std::memset(table, 0, sizeof(Table));
    }
    if (Table* t = static_cast<Table*>(table)) {
        const uintptr_t key = reinterpret_cast<uintptr_t>(block);
        Entry* e = lookup(t, key);
        if (!e)
            e = insert(t, key);
        if (e) {
            e->record.size = size;
            e->record.flags = AllocationRecord::flagAllocated;
            // Depth 8, leaving out this hook's own frame.
            Debug::capture_call_stack(e->record.alloc_stack, AllocationRecord::StackDepth, 1);
        }
    }
    t_inside = false;
}

__attribute__((noinline)) void on_free(void* table, const void* block) {
    if (!g_enabled || !table || !block || t_inside)
        return;
    t_inside = true;
    Table* t = static_cast<Table*>(table);
    const uintptr_t key = reinterpret_cast<uintptr_t>(block);
    Entry* e = lookup(t, key);
    if (!e)
        e = insert(t, key);
    if (e) {
        e->record.flags |= AllocationRecord::flagReleased;
        Debug::capture_call_stack(e->record.release_stack, AllocationRecord::StackDepth, 1);
    }
    t_inside = false;
}

void on_realloc(void*& table, const void* old_block, const void* new_block, u32 size) {
    if (!g_enabled || old_block == new_block || !new_block)
        return;
    if (old_block)
        on_free(table, old_block);
    on_alloc(table, new_block, size);
}

const AllocationRecord* find(const void* table, const void* block) {
    if (!table || !block)
        return nullptr;
    const Entry* e = lookup(static_cast<Table*>(const_cast<void*>(table)), reinterpret_cast<uintptr_t>(block));
    return e ? &e->record : nullptr;
}

} // namespace memtrack
