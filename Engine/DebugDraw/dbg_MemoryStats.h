// DbgMemoryStats: the memory page. A snapshot of the statistics of the first 32 registered allocators (name, peak,
// current, alloc, free and realloc counts) with their total, refreshed by the per-frame update once the refresh
// interval has run out (the countdown loses each dt; a refresh happens when it drops below zero), and drawn as a
// table in the middle of the render window, in the small font, through DbgDraw. While disabled the snapshot is not
// refreshed; drawing still shows the last one (with the names copied at the refresh). Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"
#include "Core/mem/Allocator.h"

class DbgMemoryStats : public Updatable {
public:
    static constexpr u32 MaxRows = 32;
    static constexpr u32 DefaultInterval = 1000;

    // Disabled, countdown 0, interval 1,000 ms, no rows.
    DbgMemoryStats() = default;
    ~DbgMemoryStats() override = default;

    // Sets both the interval and the countdown (milliseconds).
    void set_refresh_interval(u32 ms);
    // Counts dt (truncated to whole milliseconds) down and refreshes once the countdown is below zero.
    void update(f32 dt) override;
    // The table: header, one row per allocator, the total; the small font stays selected.
    void draw();

    u32 row_count() const { return _row_count; }
    const AllocatorStats& row(u32 i) const { return _rows[i < MaxRows ? i : 0]; }
    const AllocatorStats& total() const { return _total; }
    i32 countdown() const { return _countdown; }
    u32 refresh_interval() const { return _interval; }

private:
    void refresh();

    i32 _countdown = 0;
    u32 _interval = DefaultInterval;
    AllocatorStats _rows[MaxRows];
    // The rows' names, copied: an allocator may be gone before the next draw.
    char _names[MaxRows][Allocator::NameSize] = {};
    u32 _row_count = 0;
    AllocatorStats _total;
};
