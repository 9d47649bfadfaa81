// LuaBlocks: the memory function of the Lua state, over the "LuaMem" allocator. Small blocks that Lua gives back
// are kept on lists by size, up to a bound, and handed out again for the next requests of their size, so that the
// tables, closures and strings a script makes and drops every frame do not reach the allocator (nor its lock) in a
// steady frame. Blocks larger than the largest kept size go to the allocator as they come. A script thread's stack,
// which the collector shrinks to what the thread uses and its next deeper call grows again, keeps its block and grows
// back into it; a block that outgrows its room gets room to spare. The kept blocks stay allocated from the
// allocator's point of view until release_kept, which the owner calls after closing the state, and which a request
// the allocator cannot meet calls before it asks again.
// Main thread only, like the state.
#pragma once

#include "Core/base/Types.h"

#include <cstddef>

class Allocator;

class LuaBlocks {
public:
    static constexpr u32 Granularity = 16;
    static constexpr u32 LargestKept = 2048;
    static constexpr u32 Classes = LargestKept / Granularity;
    // The bytes the lists may keep at most; a block given back beyond that goes to the allocator.
    static constexpr u32 MaxKeptBytes = 1u << 20;
    // Blocks of at least RoomyLeast bytes (a script thread's stack from its start) are handled by the size the
    // allocator gives them: one that shrinks to no less than that stays where it is while it holds at most
    // RoomyMost, grows in place while it has room, and goes back to the list its real size fits.
    static constexpr u32 RoomyLeast = 512;
    static constexpr u32 RoomyMost = 64 * 1024;

    LuaBlocks() = default;
    LuaBlocks(const LuaBlocks&) = delete;
    LuaBlocks& operator=(const LuaBlocks&) = delete;

    // A new state's allocator; space_size is the script space it was made with (0: the heap), named when a
    // request first fails.
    void set_allocator(Allocator* allocator, u32 space_size = 0) {
        _allocator = allocator;
        _space_size = space_size;
        _out_of_memory_reported = false;
    }
    Allocator* allocator() const { return _allocator; }
    // Whether a request has failed since the allocator was set.
    bool out_of_memory() const { return _out_of_memory_reported; }

    // lua_Alloc: ud is the LuaBlocks. A shrink never fails (the larger block is kept when it cannot move).
    static void* lua_alloc(void* ud, void* block, size_t old_size, size_t new_size);

    // Gives every kept block back to the allocator.
    void release_kept();
    u32 kept_bytes() const { return _kept_bytes; }

private:
    // The class of a size (1 to LargestKept), its blocks class_size(c) bytes.
    static u32 class_of(size_t size) { return u32((size + Granularity - 1) / Granularity) - 1; }
    static u32 class_size(u32 c) { return (c + 1) * Granularity; }
    void* take(u32 c);
    // For a block that grows past its room (class c holds the new size): a kept block of the room a new one would
    // have, or a larger one, else a new one with that room.
    void* take_to_grow(u32 c);
    // A block from the allocator; when it has none, the kept blocks go back to it first and it is asked again.
    void* fresh(u32 size);
    void give(void* block, u32 c);
    void* reallocate(void* block, size_t old_size, size_t new_size);
    void* reallocate_roomy(void* block, size_t old_size, size_t new_size);
    // A block of at least RoomyLeast bytes (size as Lua has it, real as the allocator does) back to the list its
    // real size fits, the largest for one that Lua holds as a kept size; else to the allocator.
    void give_roomy(void* block, size_t size, u32 real);

    Allocator* _allocator = nullptr;
    u32 _space_size = 0;
    // Set at the first failed request: a space that is too small fails again and again, and is reported once.
    bool _out_of_memory_reported = false;
    void* _kept[Classes] = {};
    u32 _kept_bytes = 0;
};
