#include "Core/ct/Handle.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/mt_Mutex.h"

#include <new>

namespace {

class HandleTable {
public:
    struct Entry {
        static constexpr u32 ActiveBit = 0x80000000u;
        static constexpr u32 EndBit = 0x40000000u;

        u32 state; // active, end, counter << 16, next free index
        void* object;

        bool is_active() const { return state & ActiveBit; }
        bool is_end() const { return state & EndBit; }
        u32 counter() const { return (state >> 16) & 0x3FFF; }
        u32 next() const { return state & 0xFFFF; }
    };

    static constexpr u32 Count = 65536;

    HandleTable() {
        const u32 last = Count - 1;
        for (u32 i = 0; i < last; ++i)
            _entry[i] = {1u << 16 | (i + 1), nullptr};
        _entry[last] = {Entry::EndBit | 1u << 16 | 0, nullptr};
    }

    void create(Handle& out, void* object, u32 type) {
        _lock.lock();
        out = Handle();
        if (!Debug::check(unsigned(_active_entry_count) < Count - 1,
                          "unsigned(_active_entry_count) < (sizeof(_entry)/sizeof(_entry[0]))-1", "", __FILE__,
                          __LINE__, false)) {
            Log::error("Handle", "handle table full (%u handles in use)\n", _active_entry_count);
            _lock.unlock();
            return;
        }
        ASSERT(type < 31);
        const u32 new_index = _free_head;
        Entry* new_entry = &_entry[new_index];
        if (!Debug::check(unsigned(new_index) < Count, "unsigned(new_index) < (sizeof(_entry)/sizeof(_entry[0]))", "",
                          __FILE__, __LINE__, false) ||
            !ASSERT(!new_entry->is_active()) || !ASSERT(!new_entry->is_end())) {
            _lock.unlock();
            return;
        }
        _free_head = new_entry->next();
        const u32 counter = new_entry->counter() >= Handle::MaxCounter ? 1 : new_entry->counter() + 1;
        new_entry->object = object;
        new_entry->state = Entry::ActiveBit | counter << 16;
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
        entry->state = (entry->state & ~(Entry::ActiveBit | 0xFFFFu)) | _free_head;
        _free_head = handle.index();
        --_active_entry_count;
        _lock.unlock();
    }

    void* get(Handle handle) {
        _lock.lock();
        const Entry& entry = _entry[handle.index()];
        void* object = entry.is_active() && entry.counter() == handle.counter() ? entry.object : nullptr;
        _lock.unlock();
        return object;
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
