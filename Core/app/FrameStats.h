// FrameStats: the process-wide table of named per-frame counters (draw calls, ray tests, actors ...).
//
// A counter has a name (a module prefix, an apostrophe and the quantity, e.g. "phys'raytest-count", at
// most 59 characters), a label (at most 27), a reset group, a 32-bit count and a 64-bit amount. Modules
// register their counters once and keep the index; Core::begin_frame resets all of them (group -1) at
// the start of every frame. The table lives from static initialisation to the end of the process. No
// lock: one thread at a time.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FixedString.h"

class FrameStats {
public:
    static constexpr i32 AllGroups = -1;

    // Appends a counter (name and label cut to their limits, count and amount 0) and returns its
    // index; -1 when the table cannot grow.
    static i32 register_counter(const char* name, const char* label, i32 reset_group);
    // Both ignore an index that is not below the number of counters.
    static void set(u32 index, u32 count, u64 amount);
    // Inline: counters that are bumped once per call (a ray test) add a compare and two adds to their caller.
    static void add(u32 index, u32 count, u64 amount) {
        if (index < s_entry_count) {
            s_entries[index].count += count;
            s_entries[index].amount += amount;
        }
    }
    // Zeroes count and amount of every counter of the group, or of every counter for -1.
    static void reset(i32 reset_group);

    // Writes every counter in registration order, the names padded with blanks to the longest:
    // "%s = %u (%llu)\n", or "%s = %u\n" when the amount is 0. An empty table writes nothing.
    static void print_all();

    static u32 count();
    // The counter's fields; null or 0 for an index out of range.
    static const char* name(u32 index);
    static const char* label(u32 index);
    static u32 value(u32 index);
    static u64 amount(u32 index);
    static i32 reset_group(u32 index);

private:
    struct Counter {
        FixedString<64> name;
        FixedString<32> label;
        i32 reset_group;
        u32 count;
        u64 amount;
    };
    struct Table;

    // The table's entries and count as register_counter last left them, for the per-call counters: no check that
    // the table is built. Constant-initialised, so they hold (null, 0) before any static initialiser registers a
    // counter, and the table's end sets them back.
    static inline Counter* s_entries = nullptr;
    static inline u32 s_entry_count = 0;
};

// The statistics printer of the shell's statistics dump: the counters of FrameStats.
struct StatCounter {
    static void print_all() { FrameStats::print_all(); }
};
