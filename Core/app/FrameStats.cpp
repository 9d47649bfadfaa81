#include "Core/app/FrameStats.h"

#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"

#include <cstring>

struct FrameStats::Table {
    Array<Counter> counters{MemoryManager::tmp_allocator()};
    ~Table() {
        s_entries = nullptr;
        s_entry_count = 0;
    }

    // Built by the first use (at the latest by static initialisation) and kept to the end of the process.
    static Array<Counter>& get() {
        static Table object;
        return object.counters;
    }
    static Counter* at(u32 index) { return index < s_entry_count ? s_entries + index : nullptr; }
};

namespace {

constexpr u32 Growth = 16;

[[maybe_unused]] const bool s_created = (FrameStats::count(), true);

} // namespace

i32 FrameStats::register_counter(const char* name, const char* label, i32 reset_group) {
    Counter counter;
    counter.name.assign(name ? name : "");
    counter.label.assign(label ? label : "");
    counter.reset_group = reset_group;
    counter.count = 0;
    counter.amount = 0;
    Array<Counter>& t = Table::get();
    const u32 index = t.count();
    if (t.insert_raw(index, 1, &counter, Growth) == Array<Counter>::npos) {
        Log::error("FrameStats", "no room for counter \"%s\"\n", counter.name.text());
        return -1;
    }
    s_entries = t.data();
    s_entry_count = t.count();
    return i32(index);
}

void FrameStats::set(u32 index, u32 count, u64 amount) {
    if (Counter* c = Table::at(index)) {
        c->count = count;
        c->amount = amount;
    }
}

void FrameStats::reset(i32 reset_group) {
    for (Counter& c : Table::get()) {
        if (reset_group != AllGroups && c.reset_group != reset_group)
            continue;
        c.count = 0;
        c.amount = 0;
    }
}

void FrameStats::print_all() {
    u32 width = 0;
    for (const Counter& c : Table::get())
        if (c.name.length() > width)
            width = c.name.length();
    for (const Counter& c : Table::get()) {
        if (c.amount != 0)
            Log::write("%-*s = %u (%llu)\n", int(width), c.name.text(), c.count, (unsigned long long)c.amount);
        else
            Log::write("%-*s = %u\n", int(width), c.name.text(), c.count);
    }
}

u32 FrameStats::count() {
    return Table::get().count();
}

const char* FrameStats::name(u32 index) {
    const Counter* c = Table::at(index);
    return c ? c->name.text() : nullptr;
}

const char* FrameStats::label(u32 index) {
    const Counter* c = Table::at(index);
    return c ? c->label.text() : nullptr;
}

u32 FrameStats::value(u32 index) {
    const Counter* c = Table::at(index);
    return c ? c->count : 0;
}

u64 FrameStats::amount(u32 index) {
    const Counter* c = Table::at(index);
    return c ? c->amount : 0;
}

i32 FrameStats::reset_group(u32 index) {
    const Counter* c = Table::at(index);
    return c ? c->reset_group : 0;
}
