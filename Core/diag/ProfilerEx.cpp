#include "Core/diag/ProfilerEx.h"

#include "Core/base/Log.h"
#include "Core/base/StopWatch.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/mem/MemoryManager.h"

#include <cstring>

namespace {

constexpr const char* Channel = "ProfilerEx";

constexpr u8 UsedBit = 0x01;
constexpr u8 NestingMask = 0x1E; // bits 1 to 4: open begin calls, modulo 16
constexpr u8 NestingShift = 1;

struct Record {
    u32 start;
    u32 time;
    u32 calls;
    u32 id;
    i32 parent;
    const char* name;
    u8 flags;

    u32 nesting() const { return u32(flags & NestingMask) >> NestingShift; }
    void set_nesting(u32 n) { flags = u8((flags & ~NestingMask) | ((n & 15u) << NestingShift)); }
    bool used() const { return flags & UsedBit; }
};

// One node of the report walk: the counter, its depth and the row of its parent.
struct WalkEntry {
    u32 id;
    u32 depth;
    i32 parent_row;
};

struct State {
    u32 max_counters = 0;
    u32 frames = 0;
    Record* ring = nullptr;
    Record* summary = nullptr;
    Record** stack = nullptr;
    u32 depth = 0;
    u32* roots = nullptr;
    WalkEntry* walk = nullptr;
    WalkEntry* rows = nullptr;
    i64 current = -1; // frame index in the ring, -1 before the first frame
    bool started = false;
    bool initialized = false;
    StopWatch clock;
};

State& state() {
    static State s;
    return s;
}

u32 now_us() {
    return u32(state().clock.elapsed_us());
}

// Record id of the current frame, or null when there is none or the id is out of range (asserted).
Record* current_record(u32 id) {
    State& s = state();
    if (!s.initialized || s.current < 0)
        return nullptr;
    if (!ASSERT_TEXT(id < s.max_counters, "id < _MaxCounterCount"))
        return nullptr;
    return s.ring + u64(s.current) * s.max_counters + id;
}

void* alloc_array(u64 count, u64 size) {
    const u64 bytes = count * size;
    if (count != 0 && bytes / count != size)
        return nullptr;
    if (bytes > 0xFFFFFFFFull)
        return nullptr;
    return MemoryManager::alloc(u32(bytes));
}

void clear_record(Record& r, u32 id) {
    r.start = r.time = r.calls = 0;
    r.id = id;
    r.parent = -1;
    r.name = nullptr;
    r.flags = 0;
}

// Fills the summary frame with the averages over the ring and the structure of the current frame.
void summarize() {
    State& s = state();
    const Record* last = s.ring + u64(s.current) * s.max_counters;
    for (u32 id = 0; id < s.max_counters; ++id) {
        u64 time = 0, calls = 0;
        for (u32 f = 0; f < s.frames; ++f) {
            const Record& r = s.ring[u64(f) * s.max_counters + id];
            time += r.time;
            calls += r.calls;
        }
        Record& out = s.summary[id];
        out.name = last[id].name;
        out.id = id;
        out.parent = last[id].parent;
        out.flags = last[id].flags & UsedBit;
        out.time = u32(time / s.frames);
        out.calls = u32(calls / s.frames);
    }
}

// Roots in report order into s.roots; returns their count.
u32 order_roots() {
    State& s = state();
    u32 count = 0;
    for (u32 id = 0; id < s.max_counters; ++id) {
        const Record& r = s.summary[id];
        if (!r.used() || r.parent != -1)
            continue;
        u32 at = 0;
        while (at < count && s.summary[s.roots[at]].time >= r.time)
            ++at;
        std::memmove(s.roots + at + 1, s.roots + at, (count - at) * sizeof(u32));
        s.roots[at] = id;
        ++count;
    }
    return count;
}

// The rows in report order into s.rows; returns their count. Each counter has one parent, so the walk
// from the roots meets every counter at most once; counters whose parent links never reach a root are
// left out.
u32 order_rows() {
    State& s = state();
    const u32 root_count = order_roots();
    u32 row_count = 0;
    for (u32 r = 0; r < root_count; ++r) {
        u32 top = 0;
        s.walk[top++] = WalkEntry{s.roots[r], 0, -1};
        while (top > 0 && row_count < s.max_counters) {
            const WalkEntry e = s.walk[--top];
            const i32 row = i32(row_count);
            s.rows[row_count++] = e;
            // Children pushed from the highest id down, so that the lowest comes out first.
            for (u32 c = s.max_counters; c-- > 0;) {
                const Record& child = s.summary[c];
                if (child.used() && child.parent == i32(e.id) && c != e.id && top < s.max_counters)
                    s.walk[top++] = WalkEntry{c, e.depth + 1, row};
            }
        }
    }
    return row_count;
}

} // namespace

void ProfilerEx::initialize(u32 max_counters, u32 frames) {
    State& s = state();
    if (s.initialized)
        return;
    if (max_counters == 0 || frames == 0) {
        Log::error(Channel, "invalid size (%u counters, %u frames), not initialized\n", max_counters, frames);
        return;
    }
    s.ring = static_cast<Record*>(alloc_array(u64(frames) * max_counters, sizeof(Record)));
    s.summary = static_cast<Record*>(alloc_array(max_counters, sizeof(Record)));
    s.stack = static_cast<Record**>(alloc_array(max_counters, sizeof(Record*)));
    s.roots = static_cast<u32*>(alloc_array(max_counters, sizeof(u32)));
    s.walk = static_cast<WalkEntry*>(alloc_array(max_counters, sizeof(WalkEntry)));
    s.rows = static_cast<WalkEntry*>(alloc_array(max_counters, sizeof(WalkEntry)));
    if (!s.ring || !s.summary || !s.stack || !s.roots || !s.walk || !s.rows) {
        Log::error(Channel, "out of memory for %u counters x %u frames, not initialized\n", max_counters, frames);
        for (void* block : {static_cast<void*>(s.ring), static_cast<void*>(s.summary), static_cast<void*>(s.stack),
                            static_cast<void*>(s.roots), static_cast<void*>(s.walk), static_cast<void*>(s.rows)})
            MemoryManager::free(block);
        s.ring = s.summary = nullptr;
        s.stack = nullptr;
        s.roots = nullptr;
        s.walk = s.rows = nullptr;
        return;
    }
    for (u32 f = 0; f < frames; ++f)
        for (u32 id = 0; id < max_counters; ++id)
            clear_record(s.ring[u64(f) * max_counters + id], id);
    for (u32 id = 0; id < max_counters; ++id)
        clear_record(s.summary[id], id);
    s.max_counters = max_counters;
    s.frames = frames;
    s.depth = 0;
    s.current = -1;
    s.started = false;
    s.initialized = true;
}

bool ProfilerEx::is_initialized() {
    return state().initialized;
}

void ProfilerEx::set_name(u32 id, const char* name) {
    State& s = state();
    if (!s.initialized)
        return;
    if (!ASSERT_TEXT(id < s.max_counters, "id < _MaxCounterCount"))
        return;
    for (u32 f = 0; f < s.frames; ++f)
        s.ring[u64(f) * s.max_counters + id].name = name;
}

void ProfilerEx::begin(u32 id) {
    Record* r = current_record(id);
    if (!r)
        return;
    State& s = state();
    if (r->nesting() == 0) {
        r->parent = s.depth ? i32(s.stack[s.depth - 1]->id) : -1;
        // The stack holds each open counter once; only a nesting count that wrapped could push more.
        if (s.depth < s.max_counters)
            s.stack[s.depth++] = r;
        r->start = now_us();
    }
    ++r->calls;
    r->flags |= UsedBit;
    r->set_nesting(r->nesting() + 1);
}

void ProfilerEx::end(u32 id) {
    Record* r = current_record(id);
    if (!r)
        return;
    if (!ASSERT_TEXT(r->nesting() > 0, "end() without begin()"))
        return;
    State& s = state();
    if (r->nesting() == 1 && s.depth > 0)
        --s.depth;
    r->set_nesting(r->nesting() - 1);
    if (r->nesting() == 0)
        r->time += now_us() - r->start;
}

void ProfilerEx::begin_frame() {
    State& s = state();
    if (!s.initialized)
        return;
    if (!ASSERT_TEXT(!s.started, "!_Started"))
        return;
    s.current = (s.current < 0 || u64(s.current) + 1 >= s.frames) ? 0 : s.current + 1;
    Record* frame = s.ring + u64(s.current) * s.max_counters;
    for (u32 id = 0; id < s.max_counters; ++id) {
        Record& r = frame[id];
        r.time = r.calls = 0;
        r.parent = -1;
        r.flags = u8(r.flags & ~(UsedBit | NestingMask));
    }
    s.started = true;
    s.depth = 0;
    s.clock.start();
}

void ProfilerEx::end_frame() {
    State& s = state();
    if (!s.initialized)
        return;
    if (!ASSERT_TEXT(s.started, "_Started"))
        return;
    s.clock.stop();
    s.started = false;
}

bool ProfilerEx::build_report(Array<ReportRow>& report) {
    State& s = state();
    if (!s.initialized || s.current < 0 || u64(s.current) + 1 != s.frames)
        return false;
    summarize();
    const u32 count = order_rows();
    if (!report.resize(count)) {
        Log::error(Channel, "no memory for a report of %u rows\n", count);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        const WalkEntry& e = s.rows[i];
        const Record& r = s.summary[e.id];
        report[i] = ReportRow{r.name, r.time, r.calls, e.parent_row, e.depth};
    }
    return true;
}
