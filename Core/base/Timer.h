// The frame loop's clock: each update() advances it, elapsed_ms() gives the time between the
// latest two ticks divided by the resolution.
#pragma once

#include "Core/base/Types.h"

class Timer {
public:
    // resolution: divisor applied to the milliseconds; must not be 0 (1 is used when it is).
    explicit Timer(u64 resolution = 1);

    // One tick; returns false and does nothing while paused.
    bool update();
    f64 elapsed_ms() const;

    void set_paused(bool paused) { _paused = paused; }
    void set_suspended(bool suspended) { _suspended = suspended; }

    u64 start() const { return _start; }
    u64 last() const { return _last; }
    u64 total() const { return _total; }
    u64 delta() const { return _delta; }
    u64 resolution() const { return _resolution; }

    // The process-wide counter frequency (counts per second); read by the first Timer.
    static u64 frequency();
    // Milliseconds of a count difference at a frequency and resolution; 0 when either is 0.
    static f64 counts_to_ms(u64 counts, u64 frequency, u64 resolution);
    // The current counter value, never 0.
    static u64 read_counter();
    // How often the shared frequency has been queried (once per process).
    static u32 frequency_queries();

private:
    u64 _start;
    u64 _last;
    u64 _total = 0;
    u64 _delta = 0;
    u64 _resolution;
    bool _paused = false;
    bool _suspended = false;
};
