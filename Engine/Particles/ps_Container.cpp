#include "Engine/Particles/ps_Container.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

constexpr u32 Alignment = 8;

// The particle memory: the block, its allocator and the peak use seen. Every new block raises the
// container's generation, so that arrays of an earlier block are never handed to a later allocator.
struct Memory {
    void* block = nullptr;
    u32 size = 0;
    SpaceAlloc* alloc = nullptr;
    u32 peak = 0;
};

Memory& memory_state() {
    static Memory m;
    return m;
}

const char* thousands(char (&text)[StringUtil::NumberTextSize], u32 value) {
    return StringUtil::format_thousands(text, i64(value), '\'');
}

// The bytes of count records; false when they do not fit an allocation request.
bool array_bytes(u32 count, u32& bytes) {
    const u64 total = u64(count) * sizeof(ps_Particle);
    if (total > 0xFFFFFFFFu)
        return false;
    bytes = u32(total);
    return true;
}

} // namespace

// ---- the particle memory ----

bool ps_Container::set_memory_size(u32 bytes) {
    shutdown_memory();
    Memory& m = memory_state();
    char text[StringUtil::NumberTextSize];
    Log::debug(Channel, "particle mem-size set to %s\n", thousands(text, bytes));
    m.block = bytes ? MemoryManager::std_allocator()->alloc(bytes) : nullptr;
    if (!m.block) {
        Log::error(Channel, "failed to allocate %s bytes of particle memory\n", thousands(text, bytes));
        return false;
    }
    m.size = bytes;
    m.alloc = new SpaceAlloc("PS-Mem", m.block, bytes, Alignment);
    if (!m.alloc || !m.alloc->space()) {
        // The space allocator has said why a block this small holds nothing.
        shutdown_memory();
        return false;
    }
    return true;
}

void ps_Container::shutdown_memory() {
    Memory& m = memory_state();
    delete m.alloc;
    if (m.block)
        MemoryManager::std_allocator()->free(m.block);
    m.alloc = nullptr;
    m.block = nullptr;
    m.size = 0;
    ++s_generation;
}

SpaceAlloc* ps_Container::memory() {
    return memory_state().alloc;
}

u32 ps_Container::memory_size() {
    return memory_state().alloc ? memory_state().size : 0;
}

u32 ps_Container::peak_usage() {
    return memory_state().peak;
}

void ps_Container::forget_peak_usage() {
    memory_state().peak = 0;
}

// ---- one system's records ----

bool ps_Container::owns_current_block() const {
    return _particle && memory_state().alloc && _generation == s_generation;
}

void ps_Container::clear_alive_flags() {
    for (u32 i = 0; i < _capacity; ++i)
        _particle[i].alive = 0;
}

void ps_Container::set_capacity(u32 count) {
    if (count == _capacity)
        return;
    // A reload changes the capacity of a running system: its particles die before the array changes size.
    if (!ASSERT(_alive_count == 0))
        kill_all();
    _capacity = count;
    if (!_particle)
        return;
    u32 bytes = 0;
    void* moved = nullptr;
    if (owns_current_block() && array_bytes(count, bytes))
        moved = memory_state().alloc->realloc(_particle, bytes);
    if (!moved) {
        release();
        return;
    }
    _particle = static_cast<ps_Particle*>(moved);
    clear_alive_flags();
}

bool ps_Container::allocate() {
    release();
    Memory& m = memory_state();
    if (!ASSERT_TEXT(m.alloc != nullptr, "_Alloc"))
        return false;
    u32 bytes = 0;
    void* block = array_bytes(_capacity, bytes) ? m.alloc->alloc(bytes) : nullptr;
    if (!block) {
        Log::error(Channel, "failed to allocate memory for particles\n");
        ASSERT(_particle);
        return false;
    }
    _particle = static_cast<ps_Particle*>(block);
    _generation = s_generation;
    _alive_count = 0;
    clear_alive_flags();
    const u32 usage = m.size - m.alloc->free_bytes();
    if (usage > m.peak) {
        m.peak = usage;
        char text[StringUtil::NumberTextSize];
        Log::debug(Channel, "particle-mem usage increased to %s\n", thousands(text, usage));
    }
    return true;
}

void ps_Container::release() {
    if (owns_current_block())
        memory_state().alloc->free(_particle);
    _particle = nullptr;
    _alive_count = 0;
}

ps_Particle* ps_Container::append() {
    drop_stale();
    if (!_particle || _alive_count >= _capacity)
        return nullptr;
    ps_Particle* p = &_particle[_alive_count++];
    p->alive = 1;
    return p;
}

void ps_Container::remove(u32 index, bool keep_order) {
    drop_stale();
    if (!ASSERT(index < _alive_count))
        return;
    const u32 last = _alive_count - 1;
    if (keep_order)
        std::memmove(&_particle[index], &_particle[index + 1], (last - index) * sizeof(ps_Particle));
    else if (index != last)
        _particle[index] = _particle[last];
    _particle[last].alive = 0;
    _alive_count = last;
}

void ps_Container::kill_all() {
    drop_stale();
    for (u32 i = 0; i < _alive_count; ++i)
        _particle[i].alive = 0;
    _alive_count = 0;
}
