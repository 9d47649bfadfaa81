#include "Core/script/script_LuaBlocks.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/Allocator.h"

#include <cstring>

namespace {

constexpr const char* Channel = "ScriptEnv";

// A kept block holds the link to the next one of its list.
void* next_of(void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void set_next(void* block, void* next) {
    std::memcpy(block, &next, sizeof next);
}

// The size a growing block is made with: the power of two that holds it (1 KiB at least), so that a stack that
// grows by small steps meets one size, and the list of its size, again and again.
size_t room_for(size_t size) {
    size_t room = 1024;
    while (room < size)
        room *= 2;
    return room;
}

} // namespace

void* LuaBlocks::take(u32 c) {
    if (void* block = _kept[c]) {
        _kept[c] = next_of(block);
        _kept_bytes -= class_size(c);
        return block;
    }
    return fresh(class_size(c));
}

void* LuaBlocks::fresh(u32 size) {
    if (void* block = _allocator->alloc(size))
        return block;
    // The kept blocks may be what a space allocator lacks.
    if (_kept_bytes == 0)
        return nullptr;
    release_kept();
    return _allocator->alloc(size);
}

void LuaBlocks::give(void* block, u32 c) {
    if (_kept_bytes + class_size(c) > MaxKeptBytes) {
        _allocator->free(block);
        return;
    }
    set_next(block, _kept[c]);
    _kept[c] = block;
    _kept_bytes += class_size(c);
}

void LuaBlocks::release_kept() {
    for (void*& list : _kept) {
        while (void* block = list) {
            list = next_of(block);
            _allocator->free(block);
        }
    }
    _kept_bytes = 0;
}

void* LuaBlocks::take_to_grow(u32 c) {
    // Only a block with the room a new one would have serves, so that a stack that grows keeps room to grow back
    // into after the collector has cut it (a kept block of just the size asked would have none); a larger one
    // serves too, up to twice that: its real size is asked again when it moves.
    const size_t room = room_for(class_size(c));
    const u32 first = class_of(room);
    const u32 last = 2 * first + 1 < Classes ? 2 * first + 1 : Classes - 1;
    for (u32 k = first; k <= last; ++k) {
        if (_kept[k])
            return take(k);
    }
    return fresh(u32(room));
}

void LuaBlocks::give_roomy(void* block, size_t size, u32 real) {
    if (real <= LargestKept)
        give(block, real / Granularity - 1);
    else if (size <= LargestKept)
        give(block, Classes - 1);
    else
        _allocator->free(block);
}

void* LuaBlocks::reallocate_roomy(void* block, size_t old_size, size_t new_size) {
    u32 real = _allocator->block_size(block);
    if (real < old_size)
        real = u32(old_size);
    if (new_size == 0) {
        give_roomy(block, old_size, real);
        return nullptr;
    }
    // A stack the collector shrinks stays where it is, so that its next deeper call finds its room again.
    if (new_size >= RoomyLeast && new_size <= real && real <= RoomyMost)
        return block;
    if (new_size > 0xFFFFFFFFu)
        return nullptr;
    const bool growing = new_size > real;
    void* result;
    if (new_size > LargestKept) {
        const u32 want = growing && new_size <= RoomyMost ? u32(room_for(new_size)) : u32(new_size);
        if (real > LargestKept) {
            if (void* moved = _allocator->realloc(block, want))
                return moved;
            if (_kept_bytes > 0)
                release_kept();
            return _allocator->realloc(block, u32(new_size));
        }
        result = fresh(want);
        if (!result && want != new_size)
            result = fresh(u32(new_size));
    } else {
        result = growing ? take_to_grow(class_of(new_size)) : take(class_of(new_size));
    }
    if (!result)
        return nullptr;
    std::memcpy(result, block, old_size < new_size ? old_size : new_size);
    give_roomy(block, old_size, real);
    return result;
}

void* LuaBlocks::reallocate(void* block, size_t old_size, size_t new_size) {
    // A new object's old size is its type, not a size.
    if (!block)
        old_size = 0;
    else if (old_size >= RoomyLeast)
        return reallocate_roomy(block, old_size, new_size);
    // Here a block, if any, is of a kept size.
    if (new_size == 0) {
        if (block)
            give(block, class_of(old_size));
        return nullptr;
    }
    if (new_size <= LargestKept) {
        const u32 c = class_of(new_size);
        if (block && class_of(old_size) == c)
            return block;
        void* result = take(c);
        if (!result)
            return nullptr;
        if (block) {
            std::memcpy(result, block, old_size < new_size ? old_size : new_size);
            give(block, class_of(old_size));
        }
        return result;
    }
    if (new_size > 0xFFFFFFFFu)
        return nullptr;
    void* result = fresh(u32(new_size));
    if (!result)
        return nullptr;
    if (block) {
        std::memcpy(result, block, old_size);
        give(block, class_of(old_size));
    }
    return result;
}

void* LuaBlocks::lua_alloc(void* ud, void* block, size_t old_size, size_t new_size) {
    LuaBlocks* self = static_cast<LuaBlocks*>(ud);
    void* result = self->reallocate(block, old_size, new_size);
    if (result || new_size == 0)
        return result;
    if (block && new_size <= old_size)
        return block;
    if (!self->_out_of_memory_reported) {
        self->_out_of_memory_reported = true;
        Log::error(Channel, "out of memory, the program will crash now\n");
        if (self->_space_size)
            Log::error(Channel,
                       "the script space of mem_size = %u (KB) is full: scripts fail while it is; give ScriptEnv a "
                       "larger mem_size, or 0 for the heap\n",
                       self->_space_size / 1024);
    }
    ASSERT_MSG(result, "Out of memory in ScriptEnv");
    return nullptr;
}
