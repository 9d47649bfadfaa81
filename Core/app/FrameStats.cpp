#include "Core/app/FrameStats.h"

#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"

#include <cstring>

namespace {

struct Counter {
    FixedString<64> name;
    FixedString<32> label;
    i32 reset_group;
    u32 count;
    u64 amount;
};

constexpr u32 Growth = 16;

// The table's entries and count as register_counter last left them, for the per-call counters (a ray test adds
// one each): no check that the table is built. Constant-initialised, so they hold (null, 0) before any static
// initialiser registers a counter, and the table's end sets them back.
Counter* s_entries = nullptr;
u32 s_entry_count = 0;

struct Table {
    Array<Counter> counters{MemoryManager::tmp_allocator()};
    ~Table() {
        s_entries = nullptr;
        s_entry_count = 0;
    }
};

// Built by the first use (at the latest by static initialisation) and kept to the end of the process.
Array<Counter>& table() {
    static Table object;
    return object.counters;
}

[[maybe_unused]] const bool s_created = (table(), true);

Counter* at(u32 index) {
    return index < s_entry_count ? s_entries + index : nullptr;
}

} // namespace

i32 FrameStats::register_counter(const char* name, const char* label, i32 reset_group) {
    Counter counter;
    counter.name.assign(name ? name : "");
    counter.label.assign(label ? label : "");
    counter.reset_group = reset_group;
    counter.count = 0;
    counter.amount = 0;
    Array<Counter>& t = table();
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
    if (Counter* c = at(index)) {
        c->count = count;
        c->amount = amount;
    }
}

void FrameStats::add(u32 index, u32 count, u64 amount) {
    if (Counter* c = at(index)) {
        c->count += count;
        c->amount += amount;
    }
}

void FrameStats::reset(i32 reset_group) {
    for (Counter& c : table()) {
        if (reset_group != AllGroups && c.reset_group != reset_group)
            continue;
        c.count = 0;
        c.amount = 0;
    }
}

void FrameStats::print_all() {
    u32 width = 0;
    for (const Counter& c : table())
        if (c.name.length() > width)
            width = c.name.length();
    for (const Counter& c : table()) {
        if (c.amount != 0)
            Log::write("%-*s = %u (%llu)\n", int(width), c.name.text(), c.count, (unsigned long long)c.amount);
        else
            Log::write("%-*s = %u\n", int(width), c.name.text(), c.count);
    }
}

u32 FrameStats::count() {
    return table().count();
}

const char* FrameStats::name(u32 index) {
    const Counter* c = at(index);
    return c ? c->name.text() : nullptr;
}

const char* FrameStats::label(u32 index) {
    const Counter* c = at(index);
    return c ? c->label.text() : nullptr;
}

u32 FrameStats::value(u32 index) {
    const Counter* c = at(index);
    return c ? c->count : 0;
}

u64 FrameStats::amount(u32 index) {
    const Counter* c = at(index);
    return c ? c->amount : 0;
}

i32 FrameStats::reset_group(u32 index) {
    const Counter* c = at(index);
    return c ? c->reset_group : 0;
}
