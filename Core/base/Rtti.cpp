#include "Core/base/Rtti.h"

#include "Core/base/Debug.h"

namespace {

constexpr u32 MaxChain = 1024;

struct StatsTable {
    Rtti::Stats entries[Rtti::StatsCount];
    u32 count = 0;
    StatsTable() {
        for (Rtti::Stats& e : entries)
            e = {0, 0, 1};
    }
};

// Created on first use: records are built by static initialisers in any order.
StatsTable& table() {
    static StatsTable t;
    return t;
}

void update_stats(const Rtti* parent, u32 category, u32 size) {
    StatsTable& t = table();
    for (Rtti::Stats& e : t.entries) {
        if (e.category != category)
            continue;
        if (size > e.largest_size)
            e.largest_size = size;
        // Records that name each other as parents would make the chain endless; no real hierarchy
        // comes near this bound.
        u32 depth = 1, steps = 0;
        for (const Rtti* p = parent; p && steps < MaxChain; p = p->parent(), ++steps)
            if (p->category() == category)
                ++depth;
        if (depth > e.deepest_chain)
            e.deepest_chain = depth;
        return;
    }
    const u32 idx = t.count;
    if (!ASSERT(idx < Rtti::StatsCount))
        return;
    t.entries[idx] = {category, size, 1};
    ++t.count;
}

} // namespace

Rtti::Rtti(const char* name, u32 id, const Rtti* parent, u32 size, u32 category)
    : _name(name), _parent(parent), _id(id), _size(size), _category(category) {
    if (!ASSERT(name != 0))
        _name = "";
    ASSERT(id != InvalidHash);
    if (!ASSERT(parent != this))
        _parent = nullptr;
    update_stats(_parent, category, size);
}

u32 Rtti::stats_count() {
    return table().count;
}

Rtti::Stats Rtti::stats(u32 i) {
    if (!ASSERT(i < StatsCount))
        return {0, 0, 1};
    return table().entries[i];
}
