// Rtti: the engine's own record of a class: name, hash id, parent record, instance size and
// category. A class that takes part declares one static record and returns it from a virtual
// accessor. Building a record also keeps process-wide statistics per category: the largest instance
// size and the deepest inheritance chain (within the category) seen so far.
#pragma once

#include "Core/base/Types.h"

class Rtti {
public:
    static constexpr u32 InvalidHash = 0;
    static constexpr u32 StatsCount = 16;

    // Statistics of one category.
    struct Stats {
        u32 category; // StringUtil::hash of the category name; 0 in an entry not yet taken
        u32 largest_size;
        u32 deepest_chain;
    };

    // id is StringUtil::hash (name), category StringUtil::hash of the category name. Asserts
    // "name != 0" (the name becomes ""), "id != InvalidHash" and "parent != this" (the record
    // becomes a root); then records size and the chain depth in the category's statistics. A
    // category beyond the sixteenth asserts "idx < Rtti::StatsCount" and is not recorded.
    Rtti(const char* name, u32 id, const Rtti* parent, u32 size, u32 category);

    Rtti(const Rtti&) = delete;
    Rtti& operator=(const Rtti&) = delete;

    const char* name() const { return _name; }
    const Rtti* parent() const { return _parent; }
    u32 id() const { return _id; }
    u32 size() const { return _size; }
    u32 category() const { return _category; }

    // The number of statistics entries in use, and entry i (all StatsCount entries are readable;
    // those not in use read {0, 0, 1}).
    static u32 stats_count();
    static Stats stats(u32 i);

private:
    const char* _name;
    const Rtti* _parent;
    u32 _id;
    u32 _size;
    u32 _category;
};
