#include "Core/ct/Handle.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/mt_Mutex.h"

#include <atomic>
#include <new>

namespace {

class HandleTable {
public:
    // Both fields are atomics so that get can read an entry while another thread creates or releases
    // one; create and release change entries only under the lock.
    struct Entry {
        static constexpr u32 ActiveBit = 0x80000000u;
        static constexpr u32 EndBit = 0x40000000u;

        std::atomic<u32> state; // active, end, counter << 16, next free index
        std::atomic<void*> object;

        static bool is_active(u32 state) { return state & ActiveBit; }
        static u32 counter(u32 state) { return (state >> 16) & 0x3FFF; }
        u32 load() const { return state.load(std::memory_order_relaxed); }
        bool is_active() const { return is_active(load()); }
        bool is_end() const { return load() & EndBit; }
        u32 counter() const { return counter(load()); }
        u32 next() const { return load() & 0xFFFF; }
        void set(u32 value) { state.store(value, std::memory_order_release); }
    };

    static constexpr u32 Count = 65536;

    HandleTable() {
        const u32 last = Count - 1;
        for (u32 i = 0; i < last; ++i) {
            _entry[i].state.store(1u << 16 | (i + 1), std::memory_order_relaxed);
            _entry[i].object.store(nullptr, std::memory_order_relaxed);
        }
        _entry[last].state.store(Entry::EndBit | 1u << 16 | 0, std::memory_order_relaxed);
        _entry[last].object.store(nullptr, std::memory_order_relaxed);
    }

    void create(Handle& out, void* object, u32 type) {
        _lock.lock();
        out = Handle();
        if (!ASSERT_TEXT(unsigned(_active_entry_count) < Count - 1,
                         "unsigned(_active_entry_count) < (sizeof(_entry)/sizeof(_entry[0]))-1")) {
            Log::error("Handle", "handle table full (%u handles in use)\n", _active_entry_count);
            _lock.unlock();
            return;
        }
        ASSERT(type < 31);
        const u32 new_index = _free_head;
        Entry* new_entry = &_entry[new_index];
        if (!ASSERT_TEXT(unsigned(new_index) < Count, "unsigned(new_index) < (sizeof(_entry)/sizeof(_entry[0]))") ||
            !ASSERT(!new_entry->is_active()) || !ASSERT(!new_entry->is_end())) {
            _lock.unlock();
            return;
        }
        _free_head = new_entry->next();
        const u32 counter = new_entry->counter() >= Handle::MaxCounter ? 1 : new_entry->counter() + 1;
        // The entry is free, so a get that still reads it returns null; the fence keeps a reader that
        // sees the new object from also seeing the old free state (see get).
        std::atomic_thread_fence(std::memory_order_release);
        new_entry->object.store(object, std::memory_order_relaxed);
        new_entry->set(Entry::ActiveBit | counter << 16);
        ++_active_entry_count;
        out = Handle(new_index | counter << 16);
        _lock.unlock();
    }

    void release(Handle handle) {
        _lock.lock();
        Entry* entry = &_entry[handle.index()];
        if (!ASSERT(entry->counter() == handle.counter()) || !ASSERT(entry->is_active() == true)) {
            _lock.unlock();
            return;
        }
        entry->set((entry->load() & ~(Entry::ActiveBit | 0xFFFFu)) | _free_head);
        _free_head = handle.index();
        --_active_entry_count;
        _lock.unlock();
    }

    // Without the lock, which the draw path must not take: the state is read before and after the object,
    // and the object counts only when both reads show the same active entry of the handle's counter. A
    // release or reuse in between changes the state (the counter moves on at every reuse), so the object
    // returned was the entry's object while it was live with that counter.
    void* get(Handle handle) const {
        const Entry& entry = _entry[handle.index()];
        const u32 before = entry.state.load(std::memory_order_acquire);
        if (!Entry::is_active(before) || Entry::counter(before) != handle.counter())
            return nullptr;
        void* object = entry.object.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        return entry.state.load(std::memory_order_relaxed) == before ? object : nullptr;
    }

private:
    Entry _entry[Count];
    u32 _active_entry_count = 0;
    u32 _free_head = 0;
    Mutex _lock;
};

// Built on first use and never torn down, so that objects destroyed late in process exit can
// still give their handles back.
HandleTable& table() {
    alignas(HandleTable) static unsigned char storage[sizeof(HandleTable)];
    static HandleTable* const instance = new (storage) HandleTable;
    return *instance;
}

} // namespace

void Handle::create(Handle& out, void* object, u32 type) {
    table().create(out, object, type);
}

void Handle::release(Handle handle) {
    table().release(handle);
}

void* Handle::get(Handle handle) {
    return table().get(handle);
}
